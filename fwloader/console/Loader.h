// One run of the console loader: settings from KONFIG.CFG, the command line and
// the configuration script, the transport and function prompts, one transfer
// with progress output, and the error reporter with the exit code.
#pragma once

#include "LoaderConsole.h"
#include "LoaderDriver.h"
#include "LoaderSettings.h"
#include "Progress.h"

#include <string>
#include <vector>

namespace fwldr {

inline constexpr const char* kLoaderVersion = "1.09   ";
inline constexpr const char* kLoaderDate = "09.12.2013";

class Loader {
public:
    // konfigFolder: the folder that holds the loader's KONFIG.CFG (ends in "/").
    Loader(LoaderConsole& console, LoaderDriver& driver, std::string konfigFolder);
    ~Loader();
    Loader(const Loader&) = delete;
    Loader& operator=(const Loader&) = delete;

    // The whole run; returns the exit code (0 success, 1 after a reported error).
    int Run(const std::vector<std::string>& args);

    LoaderSettings& Settings() { return s_; }
    ProgressPrinter& Progress() { return progress_; }

    // Prompts of the transports and the function menu.
    void AskCanBaud();
    void AskNodeId();
    void AskIdScheme();
    // Sets *end to 1 when the run ends without a transfer. Returns an error code
    // when a function code given by a switch is illegal, else 0.
    uint16_t AskFunctionCode(int* end);

    // The transfers and their settings steps.
    uint16_t RunDownload(int ram, int bin);
    uint16_t RunUpload(int real);
    void AskFlashParams();
    void AskBinAddress();
    void AskStayInLoader();
    void AskFileName(int bin);
    void AskUploadCount();
    void ShowSlotNote();
    void ShowZorb5Note();

    // Prints the code's text, waits for a key unless told not to, closes the
    // driver; returns the exit code 1.
    int ReportError(uint16_t code);
    void CloseDriver();

private:
    const char* T(const char* en, const char* de) const { return s_.English() ? en : de; }
    void Banner();
    void Help();
    uint16_t OpenTransport();
    uint16_t ReadScript();

    // Answers; the end of input (or an over-long word) abandons the run.
    bool AnswerDecimal(int32_t& value);
    bool AnswerHex(uint32_t& value);
    char AnswerChar();
    std::string AnswerWord(std::size_t maxLength);
    // Asks a decimal until the answer's low 16 bits lie in [low, high].
    uint16_t AskDecimalInRange(const char* prompt, unsigned low, unsigned high);

    static short HexProgressCallback(unsigned char* data, unsigned short* len, int* last, unsigned long);
    static short BinProgressCallback(unsigned char* data, unsigned short* len, int* last, unsigned long);
    static short UploadDumpCallback(unsigned char* data, unsigned short* len, int* last, unsigned long);

    LoaderConsole& con_;
    LoaderDriver& driver_;
    std::string konfigFolder_;
    LoaderSettings s_;
    ProgressPrinter progress_;
};

}  // namespace fwldr
