#include "config/ConfigFile.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "ByteOrder.h"
#include "RegularFile.h"
#include "config/ConfigImage.h"
#include "config/ConfigState.h"
#include "config/FamilyState.h"
#include "config/FunctionRows.h"
#include "config/ImageChecks.h"
#include "texts/Conversions.h"
#include "texts/DatenPfad.h"
#include "texts/Prompts.h"
#include "texts/ShowError.h"
#include "texts/TextFormat.h"

namespace {

// The program's own version word: header settings and record format.
const uint16_t PROGRAM_VERSION_WORD = static_cast<uint16_t>(GetProgramParamVersion());

void SetLoadError(ErrorInfo* error, int32_t code, int32_t kind)
{
    error->code = code;
    error->kind = kind;
    error->section = ERR_HOST;
    error->mode = 0;
}

// The configuration's small model in single mode takes records 1 and 2 from record 0, record 2
// mirrored, and its inputs in their fixed meaning.
void CompleteSmallModel()
{
    FunctionRecord* f = CurrentImage.Functions;
    if (!FamilyFlag10 || (f[0].Flags & FLAG_CLUSTER_MEMBER)) return;
    SetSingleModeInputs(CurrentImage.Header);
    f[1].TeachAngle = f[0].TeachAngle;
    f[1].Tolerance = f[0].Tolerance;
    f[1].Intensity = f[0].Intensity;
    f[2].TeachAngle = static_cast<int32_t>(0u - static_cast<uint32_t>(f[0].TeachAngle));
    f[2].Tolerance = f[0].Tolerance;
    f[2].Intensity = f[0].Intensity;
}

// Success, a new configuration or a warning: the configuration becomes the one being edited.
int CompleteLoad(ErrorInfo* error)
{
    DeriveVariantFlags();
    CompleteSmallModel();
    RebuildFunctionRows();
    SavedImage = CurrentImage;
    if (error->code == 20) error->code = 0;
    return 1;
}

// Settings that older files lack (-1) get their defaults; the MAC id leaves its file form.
void RepairOlderSettings()
{
    ConfigHeader& h = CurrentImage.Header;
    for (size_t off = 120; off <= HEADER_LAST_SETTING_OFFSET; off += 4) {
        if (GetHeaderSetting(h, off) == -1)
            SetHeaderSetting(h, off, HeaderSettingDefault(off));
        else if (off == offsetof(ConfigHeader, MacId))
            h.MacId = ConvertMacIdFileForm(h.MacId);
    }
}

// A newer file may only be taken over whole when what this program does not know is empty:
// its surplus header settings (at most the reserved area) and the links of used functions.
bool NewerContentEmpty()
{
    const uint8_t count = static_cast<uint8_t>(CurrentImage.Header.Version);
    if (count > HEADER_SETTING_COUNT) {
        const int surplus = std::min(count - HEADER_SETTING_COUNT, HEADER_RESERVED_COUNT);
        uint8_t bytes[HEADER_RESERVED_COUNT * 4];
        for (int i = 0; i < HEADER_RESERVED_COUNT; ++i)
            qzplatform::PutU32(bytes + 4 * i, static_cast<uint32_t>(CurrentImage.Header.Reserved[i]));
        if (!IsZeroFilled(bytes, static_cast<uint16_t>(surplus * 4))) return false;
    }
    return AreLinksEmpty(CurrentImage) != 0;
}

// Steps after the file's length has been found good: repairs, version and range checks.
int ApplyFileContent(const uint8_t* data, size_t length, ErrorInfo* error)
{
    ImageFromBytes(CurrentImage, data, length);

    uint32_t fileVersion = CurrentImage.Header.Version;
    if (((fileVersion >> 8) & 0xFF) == 0) {
        SetLoadError(error, 19, KIND_ERROR);
        fileVersion = 0;
    }
    CheckFileVersionCompatibility(fileVersion);

    if (error->code == 0) {
        RepairOlderSettings();

        const uint16_t fileWord = static_cast<uint16_t>(fileVersion);
        if (fileWord > PROGRAM_VERSION_WORD) {
            if (NewerContentEmpty()) {
                VersionFlags &= ~VF_CONTENT_DROPPED;
            } else {
                VersionFlags |= VF_CONTENT_DROPPED;
                SaveToDeviceBarred = 1;
                SetLoadError(error, 20, KIND_WARNING);
            }
        } else if (fileWord < PROGRAM_VERSION_WORD) {
            CurrentImage.Header.Version = GetProgramParamVersion() & 0xFFFF;
        }

        // The small model's function 0 is in use whatever the file's flag says: completing the
        // load copies it into functions 1 and 2. The checks must see it as the load will use it.
        if (CurrentImage.Header.Variant & VARIANT_SMALL_MODEL) CurrentImage.Functions[0].Used = 1;

        int special = 0;
        if (!CheckImageRanges(CurrentImage, &special) || !CheckStoredIndexes(CurrentImage)) {
            if (special) {
                SetLoadError(error, 29, KIND_ERROR);
            } else {
                SetLoadError(error, 21, KIND_ERROR);
                VersionFlags |= VF_DATA_NEWER | VF_CONTENT_DROPPED;
            }
            SaveToFileBarred = 1;
            SaveToDeviceBarred = 1;
        }
        StatusRefreshRequest = 1;
    }

    if (error->code != 0) {
        ShowError(*error);
        if (error->code != 20) return 0;
    }
    return CompleteLoad(error);
}

int CheckedContent(const uint8_t* data, size_t length, ErrorInfo* error)
{
    if (length != CONFIG_IMAGE_SIZE && length != OLD_CONFIG_FILE_SIZE) {
        SetLoadError(error, 22, KIND_ERROR);
        ShowError(*error);
        return 0;
    }
    return ApplyFileContent(data, length, error);
}

// The file's name enters the message in place of its "%s".
void ShowUnreadableFile(ErrorInfo* error, const std::string& path)
{
    SetLoadError(error, ERR_CONFIG_FILE_UNREADABLE, KIND_ERROR);
    char16_t buffer[256] = {};
    ShowError(*error, buffer);
    const std::u16string name = Utf8ToUtf16(path);
    std::u16string text = FormatText(buffer, {name});
    if (text == buffer) text += u" " + name;  // a text without its placeholder still names the file
    GetPrompts().MessageBox(MsgKind::Error, u"", text, MsgButtons::Ok);
}

// A configuration file has one of two lengths: what is longer than both is refused by its length
// without being read further.
constexpr size_t kLongestConfigFile = std::max(CONFIG_IMAGE_SIZE, OLD_CONFIG_FILE_SIZE);

}  // namespace

int LoadConfigFile(int newFlag, ErrorInfo* error)
{
    error->code = 0;
    CurrentDataPath.NewFile = 0;
    SetImageDefaults();
    if (!newFlag) {
        // Opened without waiting, and only a regular file: a FIFO or device in place of the file
        // must not block the program.
        std::string content;
        const qzplatform::FileRead read =
            qzplatform::ReadRegularFile(CurrentDataPath.FilePath, kLongestConfigFile, content);
        const auto* bytes = reinterpret_cast<const uint8_t*>(content.data());
        switch (read) {
        case qzplatform::FileRead::Read: return CheckedContent(bytes, content.size(), error);
        case qzplatform::FileRead::TooLong: return CheckedContent(bytes, kLongestConfigFile + 1, error);
        case qzplatform::FileRead::Unreadable: ShowUnreadableFile(error, CurrentDataPath.FilePath); return 0;
        case qzplatform::FileRead::Missing: break;
        }
    }
    CurrentDataPath.NewFile = 1;
    return CompleteLoad(error);
}

int LoadConfigBytes(const uint8_t* data, size_t length, ErrorInfo* error)
{
    error->code = 0;
    CurrentDataPath.NewFile = 0;
    SetImageDefaults();
    return CheckedContent(data, length, error);
}
