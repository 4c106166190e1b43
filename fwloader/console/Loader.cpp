/*
 * Carries one console session from its settings to a finished transfer. Run collects values in s_,
 * opens the transport, creates the download object, asks for the function and dispatches to
 * RunDownload or RunUpload. The prompts show a setting that was already given and ask only for a
 * missing one. Errors come back as status codes with 0 for success, while exhausted input leaves a
 * prompt as an AbandonRun exception; Run sends both to ReportError. During a transfer the static
 * callbacks reach the loader through g_activeLoader.
 */
#include "Loader.h"

#include "ErrorTexts.h"

namespace fwldr {

namespace {

// Leaves the run through the error reporter.
struct AbandonRun {
    // Run hands this to ReportError unchanged, so a throw ends the run just as a returned status
    // would.
    uint16_t code;
};

// The progress callbacks are static functions without an object, so they find the loader here. It
// is null when no loader is registered, and the callbacks then do nothing.
Loader* g_activeLoader = nullptr;

// Pairs a function code, typed in the menu or preset, with the text that confirms it on the
// screen.
struct FunctionEntry {
    int code;
    const char* name;
};

// The codes have gaps: 2, 5 and 8 are not accepted. A new entry also needs a case in the switch of
// Run, which otherwise falls to its default and ends as a success without a transfer, and a line
// in the menu of AskFunctionCode.
const FunctionEntry kFunctions[] = {
    {1, " DOWNLOAD FSW-HEX FLASH "}, {3, " DOWNLOAD FSW-HEX RAM "}, {4, " DOWNLOAD BITMAP  FLASH "},
    {6, " DOWNLOAD BITMAP  RAM "},   {7, " UPLOAD   BITMAP "},      {9, " UPLOAD   BITMAP REAL (only PC104-CPU)"},
};

// Returns a pointer into the static table, which the caller must not free, or null for a code that
// is not listed.
const FunctionEntry* FindFunction(int code)
{
    for (const FunctionEntry& f : kFunctions) {
        if (f.code == code) return &f;
    }
    return nullptr;
}

// The settings that a HEX and a BIN download both hand to the library.
template <class Args>
Args DownloadArgs(const LoaderSettings& s, int ram)
{
    Args a;
    // The cast takes the type of the target field, so one template serves both argument
    // structures.
    a.nodeId = static_cast<decltype(a.nodeId)>(s.nodeId);
    a.fileName = s.fileName;
    a.flashStart = s.flashStart;
    a.flashType = s.flashType;
    a.firstSector = s.firstSector;
    a.lastSector = s.lastSector;
    a.mbSlot = s.mbSlot;
    a.ram = ram;
    a.stayInLoader = s.stayInLoader;
    a.zorb5 = s.zorb5;
    a.rParam = s.rParam;
    a.fileOffset = s.fileOffset;
    a.byteCount = s.byteCount;
    // A BIN download needs segment, offset and mParam as well; RunDownload adds them to the
    // returned copy.
    return a;
}

}  // namespace

Loader::Loader(LoaderConsole& console, LoaderDriver& driver, std::string konfigFolder)
    : con_(console), driver_(driver), konfigFolder_(std::move(konfigFolder))
{
    // The loader constructed last receives the callbacks. The console and the driver are held by
    // reference and have to outlive this object.
    g_activeLoader = this;
}

Loader::~Loader()
{
    // Clears the pointer only if it is still this loader's, so destroying an older loader does not
    // cut off a newer one.
    if (g_activeLoader == this) g_activeLoader = nullptr;
}

// True means that value was filled, false that the caller may ask again. The end of input throws
// instead, because a prompt loop that treated it as a bad answer would repeat forever.
bool Loader::AnswerDecimal(int32_t& value)
{
    switch (con_.ReadDecimal(value)) {
    case LoaderConsole::Read::Ok: return true;
    case LoaderConsole::Read::NotNumber: return false;
    default: throw AbandonRun{kErrWrongParameters};
    }
}

bool Loader::AnswerHex(uint32_t& value)
{
    switch (con_.ReadHex(value)) {
    case LoaderConsole::Read::Ok: return true;
    case LoaderConsole::Read::NotNumber: return false;
    default: throw AbandonRun{kErrWrongParameters};
    }
}

char Loader::AnswerChar()
{
    char c = 0;
    // A character has no wrong form at this level, so the only result besides Ok is treated as the
    // end of the run.
    if (con_.ReadChar(c) != LoaderConsole::Read::Ok) throw AbandonRun{kErrWrongParameters};
    return c;
}

std::string Loader::AnswerWord(std::size_t maxLength)
{
    std::string word;
    // An over-long word is not asked for again; it abandons the run with the same code as the end
    // of input.
    if (con_.ReadWord(word, maxLength) != LoaderConsole::Read::Ok) throw AbandonRun{kErrWrongParameters};
    return word;
}

uint16_t Loader::AskDecimalInRange(const char* prompt, unsigned low, unsigned high)
{
    for (;;) {
        con_.Write(prompt);
        int32_t v = 0;
        if (!AnswerDecimal(v)) continue;
        // The range test works on the narrowed value. With a range of 1 to 4, an answer of 65539
        // becomes 3 and is accepted, while -1 becomes 65535 and is asked again.
        const uint16_t v16 = static_cast<uint16_t>(v);
        if (v16 >= low && v16 <= high) return v16;
    }
}

void Loader::Banner()
{
    if (s_.English()) {
        con_.Write("Firmloader for Windows 2000/XP for V24, CAN, Ethernet and USB\n");
        con_.Printf("Version %s                                   Date:  %s\n", kLoaderVersion, kLoaderDate);
    } else {
        con_.Write("Firmloader fuer WIN95/98, WinNT (CANDongel, ISA-CAN (nicht NT), V24\n");
        con_.Printf("Version %s                                   Datum: %s\n", kLoaderVersion, kLoaderDate);
    }
    con_.Write("(C) QZ Talvo9 service tools\n");
}

void Loader::Help()
{
    static const char* const kHelp[][2] = {
        {"Parameters: \n", "Parameter: \n"},
        {"<filename>: Name of the DAT-configuration file without extension\n",
         "<filename>: Name des DAT-Konfigurationsfiles ohne Extension\n"},
        {"#:          Transfer data over the serial COM interface\n",
         "#:          Laden ueber SERIELLE Schnittstelle\n"},
        {"$:          Transfer data with the CAN-dongle\n", "$:          Laden ueber CAN-Dongel\n"},
        {"(:          Transfer data with PEAK CAN-dongle (from version 1.06)\n",
         "(:          Laden ueber PEAK CAN-Dongel (ab Version 1.06)\n"},
        {"& oder @:   Transfer data over ethernet\n", "& oder @:   Laden ueber Ethernet-Driver\n"},
        {"=:          Transfer data over USB (from version 1.05)\n", "=:          Laden ueber USB (ab V1.05)\n"},
        {"!:          Fast protocol\n", "!:          Fast Protocol\n"},
        {"%:         Short Screen Output at reading operations\n", "%:         Short Screen Output beim Lesen\n"},
        {"):          No user key-input to confirm errors\n",
         "):          Bei Fehlermeldungen wird nicht auf Tastatur-Eingabe gewartet\n"},
        {"[A..Z:]:    Parameter settings\n", "[A..Z:]:    Kommando-Parameter-Einstellung\n"},
    };
    for (const auto& line : kHelp) con_.Write(T(line[0], line[1]));
}

// A preset baud rate id is only displayed. Otherwise the question repeats until the answer scans
// as a number, and that number is stored in s_.canBaudId for the init call that follows.
void Loader::AskCanBaud()
{
    if (s_.IsSet('B')) {
        con_.Printf(T("Configured baudrate id  %d\n", "Konfigurierte Baudrate-Kennziffer %d\n"), s_.canBaudId);
        return;
    }
    for (;;) {
        con_.Write(T("Please enter the CAN_Baudrate (1..6) \n", "Bitte Baudrate-Kennziffer eingeben (1..6)\n"));
        con_.Write("1:   20 kBaud\n2:   50 kBaud\n3:  100 kBaud\n4:  125 kBaud\n5:  250 kBaud\n6:  500 kBaud\n");
        int32_t v = 0;
        if (AnswerDecimal(v)) {
            s_.canBaudId = static_cast<int16_t>(v);
            return;
        }
    }
}

void Loader::AskIdScheme()
{
    // A protocol already chosen by the settings is kept, and a name is printed for the two CAN
    // schemes only.
    if (s_.protocol != PROTOCOL_NONE) {
        con_.Write(T("ID selection:", "ID Auswahl:"));
        if (s_.protocol == PROTOCOL_CAN_ALTID)
            con_.Write(" DURMAKO\n");
        else if (s_.protocol == PROTOCOL_CANOPEN)
            con_.Write(" CANOPEN\n");
        return;
    }
    con_.Write(T("ID selection. DURMAKO(1) or CANOPEN(2): ", "ID Auswahl. DURMAKO(1) oder CANOPEN(2): "));
    int32_t v = 0;
    const bool number = AnswerDecimal(v);
    // Only the number 1 selects PROTOCOL_CAN_ALTID. Anything else, such as 2, 7 or a word, gives
    // PROTOCOL_CANOPEN, so this question is never repeated.
    s_.protocol = (number && v == 1) ? PROTOCOL_CAN_ALTID : PROTOCOL_CANOPEN;
}

void Loader::AskNodeId()
{
    if (s_.IsSet('K')) {
        con_.Printf("Konfigurierte Knotennummer: %d\n", s_.nodeId);
        return;
    }
    s_.nodeId = static_cast<int16_t>(
        AskDecimalInRange(T("Please enter the node-id (1.. 99): ", "Bitte Knotennummer eingeben ( 1.. 99): "), 1, 99));
}

// Asks for the missing settings of the chosen transport, opens it and returns the driver's status.
// It also leaves s_.protocol set for a transport that opened, which CreateDownloadObject needs
// afterwards.
uint16_t Loader::OpenTransport()
{
    auto askIrq = [this] {
        if (s_.IsSet('I')) {
            con_.Printf(T("CAN-interrupt-number: %d\n", "CAN-Interrupt-Nummer: %d\n"), s_.canIrq);
        } else {
            s_.canIrq = static_cast<int16_t>(AskDecimalInRange(
                T("Please enter the CAN-interrupt-nr (3..7): ", "Bitte CAN-Interrupt-Nr (3..7) eingeben: "), 3, 7));
        }
    };
    auto askBoard = [this] {
        if (s_.IsSet('X')) {
            con_.Printf(T("CAN-board-address: %x\n", "CAN-Board-Adresse: %x\n"), s_.boardAddress);
            return;
        }
        for (;;) {
            con_.Write(T("Please enter the CAN-board-address in hex-notation (xxx): ",
                         "Bitte CAN-Board-Adresse in Hex (xxx) eingeben: "));
            uint32_t v = 0;
            // The limit is tested on the full 32-bit value before the cast, so 300 is stored as
            // 0x300 while 1000 is asked again and not cut down.
            if (AnswerHex(v) && v <= 0xFFF) {
                s_.boardAddress = static_cast<uint16_t>(v);
                return;
            }
        }
    };
    auto askLpt = [this] {
        if (s_.IsSet('H')) {
            con_.Printf(T("Parallel-port for the CAN-dongle: %d\n", "Parallel-Port fuer CAN-Dongel: %d\n"), s_.lptPort);
        } else {
            s_.lptPort = static_cast<int16_t>(
                AskDecimalInRange(T("Please enter the number of the parallel interface for the CAN-dongle (1..2): ",
                                    "Bitte Nummer der parallen Schnittstelle fuer CAN-Dongel eingeben (1..2): "),
                                  1, 2));
        }
    };
    // Runs after the init call of each CAN transport. The ID scheme and the node number are asked
    // only when the driver opened, so a failed init is reported without further questions.
    auto afterCanOpen = [this](uint16_t status) {
        if (status == 0) {
            AskIdScheme();
            AskNodeId();
        }
        return status;
    };

    switch (s_.transport) {
    case TRANSPORT_CAN_ISA:
        AskCanBaud();
        askIrq();
        askBoard();
        // The three prompts have to come first, since their answers are the arguments of this
        // call.
        return afterCanOpen(driver_.InitCanIsa(s_.canBaudId, s_.canIrq, s_.boardAddress));
    case TRANSPORT_CAN_DONGLE:
        AskCanBaud();
        askLpt();
        return afterCanOpen(driver_.InitCanDongle(s_.canBaudId, static_cast<uint16_t>(s_.lptPort)));
    case TRANSPORT_CAN_PEAK: AskCanBaud(); return afterCanOpen(driver_.InitCanPeak(s_.canBaudId, 0));
    case TRANSPORT_V24: {
        if (s_.IsSet('D')) {
            con_.Printf(T("COM-baudrate-selection: %d\n", "COM-Baudrate-Kennziffer: %d\n"), s_.v24BaudChoice);
        } else {
            s_.v24BaudChoice = static_cast<int16_t>(
                AskDecimalInRange(T("Please enter the V24-baudrate (1..4) \n"
                                    "1:   9600 Baud\n2:  19200 Baud\n3:  38400 Baud\n4:  57600 Baud\n",
                                    "Bitte V24-Baudrate eingeben eingeben (1..4) \n"
                                    "1:   9600 Baud\n2:  19200 Baud\n3:  38400 Baud\n4:  57600 Baud\n"),
                                  1, 4));
        }
        if (s_.IsSet('C')) {
            con_.Printf(T("Port-number of the serial interface: %d\n", "Portnummer der seriellen Schnittstelle: %d\n"),
                        s_.comPort);
        } else {
            s_.comPort = static_cast<int16_t>(
                AskDecimalInRange(T("Please enter the port-number auf the serial interface (1..4): ",
                                    "Bitte die Nummer der seriellen Schnittstelle  eingeben (1..4): "),
                                  1, 4));
        }
        // Turns the menu choice into the value that InitV24 takes, so it has to follow the choice
        // and precede the init call.
        s_.v24Baud = BaudOfChoice(s_.v24BaudChoice, s_.v24Baud);
        const uint16_t status = driver_.InitV24(s_.comPort, s_.v24Baud);
        // The protocol follows from the transport here, so no ID scheme or node number is asked as
        // it is for CAN.
        s_.protocol = PROTOCOL_V24;
        return status;
    }
    case TRANSPORT_ETHERNET: {
        const uint16_t status = driver_.InitEthernet(s_.ipAddress);
        s_.protocol = PROTOCOL_ETHERNET;
        return status;
    }
    case TRANSPORT_USB:
        // Refused before the driver is called, so the USB init runs only when isWindowsNt is set.
        if (!s_.isWindowsNt) return kErrUsbNeedsNt;
        {
            const uint16_t status = driver_.InitUsb(s_.usbNamePattern);
            s_.protocol = PROTOCOL_USB;
            return status;
        }
    default: return kErrWrongParameters;
    }
}

// Three outcomes are possible: a listed code returns 0 with *end at 0, the exit letter returns 0
// with *end at 1, and an unlisted code sets *end to 1 with a result that depends on where the code
// came from.
uint16_t Loader::AskFunctionCode(int* end)
{
    *end = 0;
    const bool fromSwitch = s_.IsSet('Z');
    if (!fromSwitch) {
        // Drops an old code, so that the exit letter does not leave one behind in the settings.
        s_.functionCode = 0;
        con_.Write(T("\nPlease enter function code:\n", "\nFunktionscode eingeben:\n"));
        con_.Write("1: DOWNLOAD FSW-HEX FLASH\n3: DOWNLOAD FSW-HEX RAM\n4: DOWNLOAD BITMAP  FLASH\n"
                   "6: DOWNLOAD BITMAP  RAM\n7: UPLOAD   BITMAP\n9: UPLOAD   BITMAP  REAL (ONLY PC104-CPU)\n");
        con_.Write(T("E: Exit programming\n", "E: Programmierung-Ende\n"));
        const char c = AnswerChar();
        if (c == 'E' || c == 'e')
            *end = 1;
        else
            s_.functionCode = static_cast<int16_t>(c - '0');
    }
    // Leaves before the table search, because the code is 0 after the exit letter and would be
    // reported as illegal input.
    if (*end) return 0;
    if (const FunctionEntry* f = FindFunction(s_.functionCode)) {
        con_.Printf(T("Configured function code Z = %d. %s\n", "Konfigurierter Funktionscode Z = %d. %s\n"), f->code,
                    f->name);
        // Marks the code as given, so another call would use it without showing the menu again.
        s_.Mark('Z');
        return 0;
    }
    con_.Write(T("Illegal input!!!!\n", "Falsche Eingabe!!!!\n"));
    *end = 1;
    // A function code that a caller passed must not end as a success without a transfer.
    return fromSwitch ? kErrWrongParameters : 0;
}

uint16_t Loader::ReadScript()
{
    if (s_.scriptName.empty()) {
        con_.Write(T("Please enter the configuration-filename without extension ... ",
                     "Bitte Konfig-Filename ohne Extension eingeben ... "));
        s_.scriptName = AnswerWord(kMaxTextLength);
    }
    // The extension is always added, even to a name that already has one, so A.DAT becomes
    // A.DAT.DAT.
    s_.scriptName += ".DAT";
    // Checked after the extension is added, so the name itself may have at most kMaxTextLength
    // minus 4 characters. A typed name can pass AnswerWord and still be refused here.
    if (s_.scriptName.size() > kMaxTextLength) return kErrWrongParameters;
    return ReadDatFile(s_, s_.scriptName);
}

// The steps build on each other: settings first, then the transport, which fixes the protocol,
// then the download object, then the function. A nonzero status ends the run through ReportError,
// and the normal end closes the driver itself.
int Loader::Run(const std::vector<std::string>& args)
{
    InitSettings(s_);
    ReadKonfigCfg(s_, konfigFolder_);
    // A language switch in first place is parsed ahead of the others so that the banner already
    // appears in that language.
    if (!args.empty() && IsEarlyLanguageSwitch(args[0])) ParseSwitch(s_, args[0]);
    Banner();
    // Help is shown only when the question mark starts the sole argument. It returns before a
    // transport is opened, so there is nothing to close.
    if (args.size() == 1 && !args[0].empty() && args[0][0] == '?') {
        Help();
        con_.Flush();
        return 0;
    }
    try {
        s_.scriptName.clear();
        // Starts at the first argument again, so an early language switch passes through
        // ApplyArgument too. The first failing argument stops the loop, and its status is the one
        // reported.
        for (const std::string& arg : args) {
            if (s_.status != 0) break;
            s_.status = ApplyArgument(s_, arg);
        }
        if (s_.status != 0) return ReportError(s_.status);

        // Comes after the arguments, because ReadScript asks for a name only if s_.scriptName is
        // still empty.
        s_.status = ReadScript();
        if (s_.status != 0) return ReportError(s_.status);
        con_.Flush();

        s_.status = OpenTransport();
        if (s_.status != 0) return ReportError(s_.status);

        // Has to follow OpenTransport: for V24, Ethernet and USB the protocol is set there, and
        // for CAN it may come from a prompt.
        driver_.CreateDownloadObject(s_.protocol, s_.noTimeout, s_.fastProtocol);

        int end = 0;
        s_.status = AskFunctionCode(&end);
        // An offset of -1 means that none was given, so the line is left out.
        if (s_.fileOffset != -1) {
            con_.Printf("FileOffset: %XH    ByteAnzahl: %XH\n", static_cast<unsigned>(s_.fileOffset),
                        static_cast<unsigned>(s_.byteCount));
        }
        if (s_.status != 0) return ReportError(s_.status);
        // With end at 1 the transfer is skipped and the run goes on to the normal close with exit
        // code 0.
        if (end == 0) {
            switch (s_.functionCode) {
            // The arguments are ram and bin: codes 1 and 3 load a HEX file to flash and RAM, codes
            // 4 and 6 a binary file.
            case 1: s_.status = RunDownload(0, 0); break;
            case 3: s_.status = RunDownload(1, 0); break;
            case 4: s_.status = RunDownload(0, 1); break;
            case 6: s_.status = RunDownload(1, 1); break;
            case 7: s_.status = RunUpload(0); break;
            case 9: s_.status = RunUpload(1); break;
            default: break;
            }
            if (s_.status != 0) return ReportError(s_.status);
        }
    } catch (const AbandonRun& abandon) {
        // Catches the exhausted input of any prompt above, including those inside the transfers,
        // so the exception does not leave Run.
        return ReportError(abandon.code);
    }
    CloseDriver();
    con_.Flush();
    return 0;
}

int Loader::ReportError(uint16_t code)
{
    // The text is built with the driver's HEX error line and flushed before the key wait, so the
    // user can read it before confirming.
    con_.Write(ErrorReportText(code, s_.English(), driver_.HexErrorLine()));
    con_.Flush();
    if (!s_.noKeyAfterError) con_.WaitKey();
    CloseDriver();
    con_.Flush();
    return 1;
}

void Loader::CloseDriver()
{
    // The three CAN transports share one close call. Without a known transport nothing is closed.
    switch (s_.transport) {
    case TRANSPORT_V24: driver_.CloseV24(); break;
    case TRANSPORT_CAN_ISA:
    case TRANSPORT_CAN_DONGLE:
    case TRANSPORT_CAN_PEAK: driver_.CloseCan(); break;
    case TRANSPORT_ETHERNET: driver_.CloseEthernet(); break;
    case TRANSPORT_USB: driver_.CloseUsb(); break;
    default: break;
    }
}

// ---- runs ----------------------------------------------------------------

void Loader::AskFlashParams()
{
    // The four flash settings are independent: each has its own mark, so a script can preset some
    // of them and leave the rest to the prompts.
    if (s_.IsSet('S')) {
        con_.Printf(T("Start address of Flash-EEPROM in Hex: %4x\n", "Start-Adresse des Flash-EEPROMs in Hex: %4x\n"),
                    s_.flashStart);
    } else {
        for (;;) {
            con_.Write(T("Please enter the start address of the Flash-EEPROM in Hex notation [xxxx] ...",
                         "Bitte die Start-Adresse des Flash-EEPROMs in Hex eingeben [xxxx] ..."));
            uint32_t v = 0;
            if (AnswerHex(v)) {
                s_.flashStart = static_cast<uint16_t>(v);
                break;
            }
        }
    }
    if (s_.IsSet('T')) {
        con_.Printf(T("Configured flash type (0=128k, 1=512k, 2=1024k) : %d\n",
                      "Konfigurierter Flashtyp (0=128k, 1=512k, 2=1024k) : %d\n"),
                    s_.flashType);
    } else {
        const std::string prompt = std::string(T("Please enter the type of the flash-EEPROM\n",
                                                 "Bitte geben Sie den Typ des Flash-EEPROMs an\n")) +
                                   "0: 128k-Flash,  Sektor-Groesse  16 k\n1: 512k-Flash,  Sektor-Groesse  64 k\n"
                                   "2: 1024k-Flash, Sektor-Groesse 128 k\n";
        // The prompt is kept in a named string because AskDecimalInRange holds only the pointer
        // and may print it several times.
        s_.flashType = AskDecimalInRange(prompt.c_str(), 0, 3);
    }
    if (s_.IsSet('A')) {
        con_.Printf(T("First sector to clear: %d\n", "Zu loeschender Start-Sektor: %d\n"), s_.firstSector);
    } else {
        s_.firstSector =
            AskDecimalInRange(T("First sector to clear (0..15)? ", "Zu loeschender Start-Sektor (0..15)? "), 0, 15);
    }
    if (s_.IsSet('E')) {
        con_.Printf(T("Last sector to clear: %d\n", "Zu loeschender Ende-Sektor: %d\n"), s_.lastSector);
    } else {
        s_.lastSector =
            AskDecimalInRange(T("Last sector to clear (0..15)? ", "Zu loeschender Ende-Sektor (0..15)? "), 0, 15);
    }
}

void Loader::AskBinAddress()
{
    // One mark covers both halves of the address, so segment and offset are either both preset or
    // both asked.
    if (s_.IsSet('L')) {
        con_.Printf(T("Start-Address of binary file: %04x:%04x\n", "Start-Adresse der Bitmap: %04x:%04x\n"), s_.segment,
                    s_.offset);
        return;
    }
    uint32_t v = 0;
    for (;;) {
        con_.Write(T("Please enter start-segment of the binary file in the format xxxx: ",
                     "Start-Segment der Bitmap in der Form xxxx eingeben: "));
        if (AnswerHex(v)) break;
    }
    s_.segment = static_cast<uint16_t>(v);
    for (;;) {
        con_.Write(T("Please enter the start-offset of the binary file in the format xxxx: ",
                     "Start-Offset der Bitmap in der Form xxxx eingeben: "));
        if (AnswerHex(v)) break;
    }
    s_.offset = static_cast<uint16_t>(v);
}

void Loader::AskStayInLoader()
{
    if (s_.IsSet('V')) {
        if (s_.stayInLoader == 0) {
            con_.Write(T("Configuration V: Skip to the FSW after loading file.\n",
                         "Konfiguration V: Nach XLoad wird zur FSW verzweigt.\n"));
        } else {
            con_.Write(T("Configuration V: Stay in the bootloader after loading file. \n",
                         "Konfiguration V: Nach XLoad bleibt Bootloader aktiv. \n"));
        }
        return;
    }
    con_.Write(T("Would you leave the bootloader after loading file(J/N)  ",
                 "Sollen nach dem XLoad der Boot-Loader verlassen werden (J/N)  "));
    const char c = AnswerChar();
    // The question is about leaving the bootloader, so the answer is inverted: N stores 1 for
    // staying. Any other character, J included, stores 0.
    s_.stayInLoader = (c == 'N' || c == 'n') ? 1 : 0;
}

void Loader::AskFileName(int bin)
{
    if (s_.IsSet('N')) {
        // The extension is added to the display only. With bin set, a name such as TEST is shown
        // as TEST.BIN while s_.fileName stays TEST; a name that contains a dot is shown as it is.
        if (s_.fileName.find('.') != std::string::npos) {
            con_.Printf(T("Configured download file: %s\n", "Konfiguriertes Download-File: %s\n"), s_.fileName.c_str());
        } else {
            con_.Printf(T("Configured download file: %s%s\n", "Konfiguriertes Download-File: %s%s\n"),
                        s_.fileName.c_str(), bin ? ".BIN" : ".HEX");
        }
        return;
    }
    if (bin) {
        con_.Write(T("Please enter the BIN-Filename without extension: ",
                     "Bitte geben Sie den BIN-Filenamen ohne Extension ein: "));
    } else {
        con_.Write(T("Please enter the INTEL-HEX-Filename without extension: ",
                     "Bitte geben Sie den INTEL-HEX-Filenamen ohne Extension ein: "));
    }
    s_.fileName = AnswerWord(kMaxTextLength);
}

void Loader::AskUploadCount()
{
    // The count is hexadecimal both in the display and in the answer: typing 100 requests 256
    // bytes.
    if (s_.IsSet('W')) {
        con_.Printf(T("Configured number of upload bytes: %xH\n", "Konfigurierte Anzahl von Upload-Bytes: %xH\n"),
                    static_cast<unsigned>(s_.byteCount));
        return;
    }
    for (;;) {
        con_.Write(T("Please enter the number of reading bytes in the format xxxxx: ",
                     "Bitte die Anzahl der zu lesenden Bytes eingeben in der Form xxxxx: "));
        uint32_t v = 0;
        if (AnswerHex(v)) {
            s_.byteCount = v;
            return;
        }
    }
}

void Loader::ShowSlotNote()
{
    if (s_.mbSlot != 0) con_.Printf(T("Active Megabyte Slot : %x\n", "Aktiver Megabyte Slot : %x\n"), s_.mbSlot);
}

void Loader::ShowZorb5Note()
{
    if (s_.zorb5 != 0) {
        con_.Write(T("Access on external ZORB5-Adress-Space\n", "Zugriff auf externer ZORB5-Adress-Space\n"));
    }
}

// Asks for what this kind of download needs, then starts it. Flash settings are asked only for a
// flash target, and the load address only for a binary file.
uint16_t Loader::RunDownload(int ram, int bin)
{
    if (ram == 0) AskFlashParams();
    if (bin) AskBinAddress();
    AskStayInLoader();
    ShowZorb5Note();
    AskFileName(bin);
    ShowSlotNote();
    // Resets the progress printer for the new transfer. This has to happen before the driver call,
    // because the callbacks use that state while the call runs.
    progress_.State().firstCall = 1;
    con_.Flush();
    if (bin) {
        // The arguments are a copy of s_, so they are built only after the last prompt has stored
        // its answer.
        BinDownloadArgs a = DownloadArgs<BinDownloadArgs>(s_, ram);
        a.segment = s_.segment;
        a.offset = s_.offset;
        a.mParam = s_.mParam;
        s_.status = driver_.BinDownload(a, &BinProgressCallback);
    } else {
        s_.status = driver_.HexDownload(DownloadArgs<HexDownloadArgs>(s_, ram), &HexProgressCallback);
    }
    return s_.status;
}

uint16_t Loader::RunUpload(int real)
{
    AskStayInLoader();
    ShowZorb5Note();
    // Uploads write a binary file, so the name prompt is used in its BIN form.
    AskFileName(1);
    AskBinAddress();
    AskUploadCount();
    ShowSlotNote();
    progress_.State().firstCall = 1;
    // Puts the prompts and notes on the screen before the driver takes over and the callbacks
    // begin to print.
    con_.Flush();
    BinUploadArgs a;
    a.nodeId = s_.nodeId;
    a.fileName = s_.fileName;
    a.mbSlot = s_.mbSlot;
    a.segment = s_.segment;
    a.offset = s_.offset;
    a.byteCount = s_.byteCount;
    a.real = real;
    a.stayInLoader = s_.stayInLoader;
    a.zorb5 = s_.zorb5;
    a.rParam = s_.rParam;
    // The dump callback reads segment, offset and the short-output flag from s_ during this call,
    // so they must stay unchanged until it returns.
    s_.status = driver_.BinUpload(a, &UploadDumpCallback);
    return s_.status;
}

short Loader::HexProgressCallback(unsigned char* data, unsigned short*, int*, unsigned long)
{
    Loader* l = g_activeLoader;
    // A call without a loader or without data is ignored. The result is 0 in every case, so the
    // callback passes no error back.
    if (!l || !data) return 0;
    const std::string text = l->progress_.HexProgress(data);
    // An empty text means there is nothing to show for this call; otherwise the flush makes the
    // progress visible at once.
    if (!text.empty()) {
        l->con_.Write(text);
        l->con_.Flush();
    }
    return 0;
}

short Loader::BinProgressCallback(unsigned char*, unsigned short* len, int*, unsigned long)
{
    Loader* l = g_activeLoader;
    // Only the length matters for this display, so the data pointer is not looked at.
    if (!l || !len) return 0;
    const std::string text = l->progress_.BinProgress(*len);
    if (!text.empty()) {
        l->con_.Write(text);
        l->con_.Flush();
    }
    return 0;
}

short Loader::UploadDumpCallback(unsigned char* data, unsigned short* len, int* last, unsigned long)
{
    Loader* l = g_activeLoader;
    if (!l || !len) return 0;
    // Missing data is accepted only with a length of 0, so a closing call without bytes still
    // reaches the printer.
    if (!data && *len != 0) return 0;
    const std::string text =
        l->progress_.UploadDump(data, *len, last && *last != 0, l->s_.shortOutput, l->s_.segment, l->s_.offset);
    if (!text.empty()) {
        l->con_.Write(text);
        l->con_.Flush();
    }
    return 0;
}

}  // namespace fwldr
