#pragma once
// Where the data being edited comes from, and the program-wide strings.
#include <cstdint>
#include <string>

struct TDatenPfad {
    int32_t SourceKind = 0;  // 0 nothing chosen, 1 the connected device, 2 a file
    std::string FilePath;    // full path; "NEWFILE" for a new configuration
    uint16_t Spare = 0;
    int32_t NewFile = 0;   // 1 when the file does not exist yet
    std::string BaseName;  // file name without folder and extension (< 16 characters)
    uint16_t UserSetNumber = 0;
};

enum : int32_t { SOURCE_NONE = 0, SOURCE_DEVICE = 1, SOURCE_FILE = 2 };

extern TDatenPfad CurrentDataPath;
extern TDatenPfad SavedDataPath;
extern TDatenPfad TraceDataPath;

extern std::string AppFolder;        // program folder, ending in "/" (UTF-8)
extern char AppFolderAnsi[260];      // AppFolder in Windows-1252, terminated
extern std::string CommandLineFile;  // first command-line argument, or empty
extern int32_t OneClickCloneMode;    // 1 when the program was started with a clone file
extern std::string ProfinetImageFile;
extern std::u16string MessageHintHeading;

std::u16string GetDataSourceSuffix();
int ExtractBaseName();
int ReplaceBaseName();

// Sets AppFolder (and AppFolderAnsi) from a folder path; a trailing "/" is added when missing.
void SetAppFolder(const std::string& folder);
