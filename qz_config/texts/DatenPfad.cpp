// Where the data being edited comes from, and the program-wide strings.
#include "texts/DatenPfad.h"

#include "texts/Conversions.h"

TDatenPfad CurrentDataPath;
TDatenPfad SavedDataPath;
TDatenPfad TraceDataPath;

std::string AppFolder;
char AppFolderAnsi[260];
std::string CommandLineFile;
int32_t OneClickCloneMode = 0;
std::string ProfinetImageFile;
std::u16string MessageHintHeading;

namespace {

struct PathParts {
    std::string folder;     // up to and including the last "/"
    std::string name;       // file name without extension
    std::string extension;  // from the last "." of the part after the folder, point included
};

PathParts Split(const std::string& path)
{
    PathParts p;
    size_t slash = path.rfind('/');
    size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    p.folder = path.substr(0, nameStart);
    std::string rest = path.substr(nameStart);
    size_t dot = rest.rfind('.');
    if (dot == std::string::npos) {
        p.name = rest;
    } else {
        p.name = rest.substr(0, dot);
        p.extension = rest.substr(dot);
    }
    return p;
}

}  // namespace

std::u16string GetDataSourceSuffix()
{
    if (CurrentDataPath.SourceKind == SOURCE_DEVICE) return u" / Controller";
    const std::string& path = CurrentDataPath.FilePath;
    size_t slash = path.rfind('/');
    return u" / " + Utf8ToUtf16(slash == std::string::npos ? path : path.substr(slash + 1));
}

int ExtractBaseName()
{
    PathParts p = Split(CurrentDataPath.FilePath);
    // The name of a scanner parameter set holds at most 15 characters.
    if (Utf8ToUtf16(p.name).size() < 16) {
        CurrentDataPath.BaseName = p.name;
        return 1;
    }
    CurrentDataPath.BaseName.clear();
    return 0;
}

int ReplaceBaseName()
{
    PathParts p = Split(CurrentDataPath.FilePath);
    if (p.name.empty() && p.extension.empty()) return 0;
    CurrentDataPath.FilePath = p.folder + CurrentDataPath.BaseName + p.extension;
    return 1;
}

void SetAppFolder(const std::string& folder)
{
    AppFolder = folder;
    if (AppFolder.empty() || AppFolder.back() != '/') AppFolder.push_back('/');
    WideToAnsi(AppFolderAnsi, sizeof AppFolderAnsi, Utf8ToUtf16(AppFolder));
}
