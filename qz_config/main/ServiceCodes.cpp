/*
 * Keeps two access codes as salted hashes in a settings file, checks typed codes against them and
 * sets them from the command line. Reading turns usable lines into two Entry slots; setting a code
 * reads both slots, replaces one and writes the file anew, while checking derives a hash from the
 * typed text with the stored salt and count. TryServiceCode puts a growing wait in front of
 * MatchServiceCode, using counters that live as long as the process. RunSetServiceCode reads the
 * code with the terminal's echo off and hands it to SetServiceCode.
 */
#include "main/ServiceCodes.h"

#include <termios.h>
#include <unistd.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>
#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <iostream>

#include "AtomicFile.h"
#include "RegularFile.h"
#include "link/DeviceMessage.h"
#include "texts/Conversions.h"
#include "texts/DatenPfad.h"
#include "texts/Prompts.h"
#include "texts/TextFormat.h"
#include "texts/Texts.h"

namespace {

// One access code as stored. A default-constructed Entry is an empty slot, which is how a removed
// code is represented.
struct Entry {
    int iterations = 0;
    QByteArray salt;
    QByteArray hash;
    bool set() const { return iterations > 0 && !salt.isEmpty() && !hash.isEmpty(); }
};

// What reading the file found besides the entries.
struct ReadResult {
    bool unreadable = false;  // the file exists but cannot be read
    int badLine = 0;          // the first line holding an unusable entry (0: none)
};

// The code is hashed as UTF-8 and the result has 32 bytes, the length ParseEntry demands of a
// stored hash. Changing either would make stored entries stop matching.
QByteArray Derive(const QString& code, const QByteArray& salt, int iterations)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, code.toUtf8(), salt, iterations, 32);
}

// Collects the differences of the whole length instead of stopping at the first one, so the time
// taken does not tell how many leading bytes were right.
bool SameBytes(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// Hex digits only, an even number of them, at least one byte.
bool ParseHex(const QString& text, QByteArray* bytes)
{
    if (text.isEmpty() || text.size() % 2 != 0) return false;
    for (QChar c : text) {
        // QByteArray::fromHex skips characters that are not hex digits, so without this test a
        // damaged field would pass as a shorter value. The range test comes first because toLatin1
        // cannot represent every QChar.
        if (c.unicode() > 0x7F || !std::isxdigit(static_cast<unsigned char>(c.toLatin1()))) return false;
    }
    *bytes = QByteArray::fromHex(text.toLatin1());
    return true;
}

// One entry line into its slot; false when the line is not a usable entry.
bool ParseEntry(const QString& line, Entry entries[2])
{
    const QStringList f = line.split(':');
    if (f.size() != 5 || f[1] != "pbkdf2-sha256") return false;
    const int slot = f[0] == "1" ? 1 : f[0] == "2" ? 2 : 0;
    if (slot == 0) return false;
    bool ok = false;
    // A number too large for long long clears ok, and the range test below then makes the
    // narrowing to int lossless.
    const long long iterations = f[2].toLongLong(&ok);
    if (!ok || iterations < kServiceCodeMinIterations || iterations > kServiceCodeMaxIterations) return false;
    Entry e;
    e.iterations = static_cast<int>(iterations);
    if (!ParseHex(f[3], &e.salt) || !ParseHex(f[4], &e.hash) || e.hash.size() != 32) return false;
    // The slot is written only after the whole line has passed, so a bad line leaves an earlier
    // entry for the same slot alone. Of two usable lines for one slot the later wins.
    entries[slot - 1] = e;
    return true;
}

// A missing file is no problem: it gives empty slots and a clean result. A file over the size
// limit counts as unreadable.
ReadResult ReadEntries(Entry entries[2])
{
    ReadResult result;
    std::string content;
    switch (qzplatform::ReadRegularFile(ServiceCodeFile(), kServiceCodeFileMaxBytes, content)) {
    case qzplatform::FileRead::Read: break;
    case qzplatform::FileRead::Missing: return result;
    case qzplatform::FileRead::Unreadable:
    case qzplatform::FileRead::TooLong: result.unreadable = true; return result;
    }
    int number = 0;
    for (size_t pos = 0; pos < content.size();) {
        // A line with its line end, as a line-by-line read gives it.
        size_t end = content.find('\n', pos);
        // The end lies one past the newline, or at the end of the content when the last line has
        // none. For "a\nbc" the lines end at 2 and 4, so pos always moves forward and the loop
        // ends.
        end = end == std::string::npos ? content.size() : end + 1;
        ++number;
        const QString line = QString::fromUtf8(QByteArray(content.data() + pos, qsizetype(end - pos))).trimmed();
        pos = end;
        // Blank and comment lines are skipped after the count, so badLine is the line number a
        // text editor shows.
        if (line.isEmpty() || line.startsWith(';')) continue;
        if (!ParseEntry(line, entries) && result.badLine == 0) result.badLine = number;
    }
    return result;
}

// The state of the running program: the problem already reported, the wrong tries.
bool g_problemReported = false;
unsigned g_wrongTries = 0;
// The tick before which no further try is checked; it has a meaning only while g_wrongTries is
// above 0.
uint32_t g_nextTry = 0;

void ReportOnce(const ReadResult& read)
{
    if (g_problemReported || (!read.unreadable && read.badLine == 0)) return;
    // Set before the box opens, so a further check made while it is open does not report the
    // problem again.
    g_problemReported = true;
    const std::u16string file = Utf8ToUtf16(ServiceCodeFile());
    const std::u16string text = read.unreadable ? FormatText(SectionText(130, u"ERR_HOST", 80), {file})
                                                : FormatText(SectionText(131, u"ERR_HOST", 80), {file, read.badLine});
    GetPrompts().MessageBox(MsgKind::Error, u"", text, MsgButtons::Ok);
}

}  // namespace

std::string ServiceCodeFile() { return AppFolder + "ServiceCodes.cfg"; }

// Slot and iteration count are checked before the file is touched. The file is rebuilt from the
// two slots, so comment lines added by hand are not kept.
bool SetServiceCode(int slot, const QString& code, std::string* error, int iterations)
{
    if (slot < 1 || slot > 2) {
        if (error) *error = "the access code number must be 1 or 2";
        return false;
    }
    if (iterations < kServiceCodeMinIterations || iterations > kServiceCodeMaxIterations) {
        if (error) *error = "the iteration count is outside 10000 to 10000000";
        return false;
    }
    Entry entries[2];
    if (ReadEntries(entries).unreadable) {
        if (error) *error = ServiceCodeFile() + ": the file exists but cannot be read; nothing was changed";
        return false;
    }
    Entry& e = entries[slot - 1];
    if (code.isEmpty()) {
        e = Entry{};
    } else {
        e.iterations = iterations;
        e.salt.resize(16);
        // Four 32-bit random values fill the 16 bytes. A fresh salt for each setting makes equal
        // codes give different hashes.
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(e.salt.data()), 4);
        e.hash = Derive(code, e.salt, iterations);
    }
    QByteArray text =
        "; Support-mode access codes of QZ_Config (salted hashes; set with qz_config --set-service-code N)\n";
    for (int i = 0; i < 2; ++i) {
        if (!entries[i].set()) continue;
        text += QByteArray::number(i + 1) + ":pbkdf2-sha256:" + QByteArray::number(entries[i].iterations) + ":" +
                entries[i].salt.toHex() + ":" + entries[i].hash.toHex() + "\n";
    }
    // Readable by every user of the program, whatever mode an older file had.
    return qzplatform::WriteFileAtomically(ServiceCodeFile(), text.constData(), size_t(text.size()), error, 0644,
                                           qzplatform::AtomicFile::Mode::Always);
}

int MatchServiceCode(const QString& typed)
{
    Entry entries[2];
    ReportOnce(ReadEntries(entries));
    int match = 0;
    for (int i = 0; i < 2; ++i) {
        if (!entries[i].set()) continue;
        // Derive runs for the second slot even after the first has matched, since the match test
        // comes last in the condition. If both slots hold the same code, the result is 1.
        if (SameBytes(Derive(typed, entries[i].salt, entries[i].iterations), entries[i].hash) && match == 0)
            match = i + 1;
    }
    return match;
}

ServiceCodeTry TryServiceCode(const QString& typed)
{
    ServiceCodeTry result;
    const uint32_t now = GetTickCount32();
    // The signed difference survives the wrap of the 32-bit tick count: a wrong try at 0xFFFFFF00
    // with a 1000 ms wait gives 0x2E8, and at tick 0x100 there are still 488 ms left. Without the
    // g_wrongTries test, a g_nextTry of 0 would look like a future time once the count is past
    // 2^31.
    if (g_wrongTries > 0 && static_cast<int32_t>(g_nextTry - now) > 0) {
        result.waitMs = g_nextTry - now;
        // A try made too early neither counts as wrong nor lengthens the wait.
        return result;
    }
    result.matched = MatchServiceCode(typed);
    if (result.matched != 0) {
        g_wrongTries = 0;
    } else {
        ++g_wrongTries;
        // Limiting the shift to 5 keeps it valid however many wrong tries follow; the sixth gives
        // 32000, which the next line cuts to 30000.
        const uint32_t wait = 1000u << std::min(g_wrongTries - 1, 5u);  // 1, 2, 4, 8, 16, 32 s
        g_nextTry = now + std::min(wait, 30000u);
    }
    return result;
}

void ResetServiceCodeState()
{
    g_problemReported = false;
    g_wrongTries = 0;
    g_nextTry = 0;
}

namespace {

// The terminal's settings while the echo is off, restored by a signal that ends the command.
termios g_savedTerminal{};
volatile sig_atomic_t g_echoOff = 0;

// Puts the echo back, then raises the same signal with its default action, so the process still
// ends by that signal and its parent sees the true cause.
void RestoreEchoAndDie(int signal)
{
    if (g_echoOff) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_savedTerminal);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// Piped input is read without a prompt and without touching the terminal or the signal handlers.
QString ReadSecretLine(const char* prompt)
{
    const bool terminal = ::isatty(STDIN_FILENO) != 0;
    constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    struct sigaction previous[std::size(kSignals)]{};
    if (terminal) {
        std::fputs(prompt, stderr);
        std::fflush(stderr);
        ::tcgetattr(STDIN_FILENO, &g_savedTerminal);
        struct sigaction restore {};
        restore.sa_handler = RestoreEchoAndDie;
        sigemptyset(&restore.sa_mask);
        for (size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &restore, &previous[i]);
        termios quiet = g_savedTerminal;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        // Set before the echo goes off and cleared only after it is back, so a signal at any point
        // between finds the flag set and the saved settings filled.
        g_echoOff = 1;
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    std::getline(std::cin, line);
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_savedTerminal);
        g_echoOff = 0;
        for (size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &previous[i], nullptr);
        // The user's Enter was not echoed, so the line is ended here.
        std::fputs("\n", stderr);
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return QString::fromStdString(line);
}

}  // namespace

int RunSetServiceCode(const std::string& slotArgument)
{
    const int slot = slotArgument == "1" ? 1 : slotArgument == "2" ? 2 : 0;
    if (slot == 0) {
        std::fputs("usage: qz_config --set-service-code 1|2  (the code is read from the standard input; "
                   "an empty code removes it)\n",
                   stderr);
        return 2;
    }
    const QString code = ReadSecretLine("New access code: ");
    // The second entry is asked for only at a terminal; piped input needs to supply the code just
    // once.
    if (::isatty(STDIN_FILENO) && ReadSecretLine("Repeat the access code: ") != code) {
        std::fputs("The two entries differ; nothing was changed.\n", stderr);
        return 1;
    }
    std::string error;
    if (!SetServiceCode(slot, code, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());  // the message names the file where it concerns it
        return 1;
    }
    std::fprintf(stderr, code.isEmpty() ? "Access code %d removed.\n" : "Access code %d set.\n", slot);
    return 0;
}
