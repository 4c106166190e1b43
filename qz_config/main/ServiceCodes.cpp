#include "main/ServiceCodes.h"

#include <termios.h>
#include <unistd.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QStringList>
#include <cstdio>
#include <iostream>

#include "texts/DatenPfad.h"

namespace {

struct Entry {
    int iterations = 0;
    QByteArray salt;
    QByteArray hash;
    bool set() const { return iterations > 0 && !salt.isEmpty() && !hash.isEmpty(); }
};

QByteArray Derive(const QString& code, const QByteArray& salt, int iterations)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, code.toUtf8(), salt, iterations, 32);
}

bool SameBytes(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

void ReadEntries(Entry entries[2])
{
    QFile file(QString::fromStdString(ServiceCodeFile()));
    if (!file.open(QIODevice::ReadOnly)) return;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(';')) continue;
        const QStringList f = line.split(':');
        if (f.size() != 5 || f[1] != "pbkdf2-sha256") continue;
        const int slot = f[0].toInt();
        if (slot < 1 || slot > 2) continue;
        Entry e;
        e.iterations = f[2].toInt();
        e.salt = QByteArray::fromHex(f[3].toLatin1());
        e.hash = QByteArray::fromHex(f[4].toLatin1());
        if (e.set() && e.hash.size() == 32) entries[slot - 1] = e;
    }
}

}  // namespace

std::string ServiceCodeFile() { return AppFolder + "ServiceCodes.cfg"; }

bool SetServiceCode(int slot, const QString& code, std::string* error, int iterations)
{
    if (slot < 1 || slot > 2) {
        if (error) *error = "the access code number must be 1 or 2";
        return false;
    }
    Entry entries[2];
    ReadEntries(entries);
    Entry& e = entries[slot - 1];
    if (code.isEmpty()) {
        e = Entry{};
    } else {
        e.iterations = iterations;
        e.salt.resize(16);
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(e.salt.data()), 4);
        e.hash = Derive(code, e.salt, iterations);
    }
    QSaveFile file(QString::fromStdString(ServiceCodeFile()));
    if (!file.open(QIODevice::WriteOnly)) {
        if (error) *error = file.errorString().toStdString();
        return false;
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QByteArray text = "; Support-mode access codes of QZ_Config (salted hashes; set with qz_config --set-service-code N)\n";
    for (int i = 0; i < 2; ++i) {
        if (!entries[i].set()) continue;
        text += QByteArray::number(i + 1) + ":pbkdf2-sha256:" + QByteArray::number(entries[i].iterations) + ":" +
                entries[i].salt.toHex() + ":" + entries[i].hash.toHex() + "\n";
    }
    file.write(text);
    if (!file.commit()) {
        if (error) *error = file.errorString().toStdString();
        return false;
    }
    return true;
}

int MatchServiceCode(const QString& typed)
{
    Entry entries[2];
    ReadEntries(entries);
    int match = 0;
    for (int i = 0; i < 2; ++i) {
        if (!entries[i].set()) continue;
        if (SameBytes(Derive(typed, entries[i].salt, entries[i].iterations), entries[i].hash) && match == 0) match = i + 1;
    }
    return match;
}

namespace {

QString ReadSecretLine(const char* prompt)
{
    const bool terminal = ::isatty(STDIN_FILENO) != 0;
    termios saved{};
    if (terminal) {
        std::fputs(prompt, stderr);
        std::fflush(stderr);
        ::tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    std::getline(std::cin, line);
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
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
    if (::isatty(STDIN_FILENO) && ReadSecretLine("Repeat the access code: ") != code) {
        std::fputs("The two entries differ; nothing was changed.\n", stderr);
        return 1;
    }
    std::string error;
    if (!SetServiceCode(slot, code, &error)) {
        std::fprintf(stderr, "%s: %s\n", ServiceCodeFile().c_str(), error.c_str());
        return 1;
    }
    std::fprintf(stderr, code.isEmpty() ? "Access code %d removed.\n" : "Access code %d set.\n", slot);
    return 0;
}
