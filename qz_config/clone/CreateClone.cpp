// Creating a clone file: the connected device's memory area 3, its flash configuration (read
// by the loader), the boot image and the firmware file of its versions, behind a header. The
// file is built whole and then saved through a temporary file renamed over the chosen name, so
// the chosen name holds either its former content or the complete clone, never a part.
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "AtomicFile.h"
#include "CaseFreeName.h"
#include "clone/CloneCommands.h"
#include "clone/CloneFile.h"
#include "clone/CloneFiles.h"
#include "link/DeviceCommands.h"
#include "link/DeviceIdentity.h"
#include "link/DeviceMessage.h"
#include "link/VersionCheck.h"
#include "texts/Conversions.h"
#include "texts/DatenPfad.h"
#include "texts/Prompts.h"
#include "texts/ShowError.h"
#include "texts/TextFormat.h"
#include "texts/Texts.h"
#include "transfer/ProgressWindow.h"
#include "transfer/Transfer.h"
#include "update/LoaderRuns.h"

TCloneServices CloneServices;

using namespace clonefile;

namespace {

void ErrorBox(const std::u16string& text) { GetPrompts().MessageBox(MsgKind::Error, u"", text, MsgButtons::Ok); }

void Fail(int32_t code) { SetError(&GlobalErrorInfo, code, KIND_ERROR, ERR_HOST); }

// The comment of the file being replaced: the text after "FI:" of its second header line.
std::u16string FormerComment(const std::string& path)
{
    std::string bytes;
    if (!ReadWholeFile(path, bytes, kHeaderSize) || bytes.size() < kHeaderSize || bytes[0] != 'V' || bytes[1] != 'F')
        return {};
    char text[kHeaderSize + 1] = {};
    std::memcpy(text, bytes.data(), kHeaderSize);
    std::string first, second;
    char* next = NextHeaderLine(text, kHeaderSize, first, kLineLimit);
    if (!next || !NextHeaderLine(next, size_t(text + kHeaderSize - next), second, kLineLimit)) return {};
    if (second.size() < 2 || second[0] != 'F' || second[1] != 'I') return {};
    return AnsiToWide(second.size() > 3 ? second.substr(3) : std::string());
}

// The header lines from the device's identity; a failed parameter or family read leaves its
// error in GlobalErrorInfo and the header is still built. Returns the 256 header bytes, and
// the paths of the firmware file and the boot image.
std::string BuildHeader(const std::u16string& comment, std::string& firmwarePath, std::string& bootPath)
{
    const std::string vf = CloneVfLine(DeviceArticleCode, DeviceFirmwareVersion);
    firmwarePath = AppFolder + "QZ9_FSW/" + CloneFirmwareFileName(vf);
    std::string text = vf;
    text += CloneFiLine(comment);
    text += CloneVhLine(CloneServices.ProgramVersionAndDate ? CloneServices.ProgramVersionAndDate() : u"");
    text += CloneVbLine(DeviceLoaderVersion);
    bootPath = AppFolder + CloneBootImageName(DeviceLoaderVersion);
    uint8_t p28[4] = {};
    ReadDeviceParameter(28, 4, p28, &GlobalErrorInfo);
    text += CloneVaLine(uint32_t(p28[0]) | uint32_t(p28[1]) << 8 | uint32_t(p28[2]) << 16 | uint32_t(p28[3]) << 24);
    text += CloneVlLine(DeviceHwRevision[0], DeviceHwRevision[1]);
    if (!ControlUnitIdNumbers[0].empty() && ControlUnitIdNumbers[0][0] == '-')
        ControlUnitIdNumbers[0] = ArticleNumberOfType(ReadDeviceFamily(&GlobalErrorInfo));
    text += CloneDaLine(ControlUnitIdNumbers[0]);
    // The lines are bounded (comment 80, program version 40, article 31 characters), so they
    // always end before the marker.
    if (text.size() > kHeaderTextLimit) text.resize(kHeaderTextLimit);
    text.resize(kHeaderSize, '\0');
    return text;
}

// Memory area 3, block by block, while no error is set.
void ReadDeviceMemoryArea(std::string& clone)
{
    ProgressWindow& progress = GetProgressWindow();
    progress.SetCaption(DiskText(118, false));
    LongOperationActive = 1;
    progress.Show();
    progress.SetPosition(1);
    uint8_t block[kMemoryBlockSize];
    for (uint32_t i = 0; i < kMemoryBlocks && GlobalErrorInfo.code == 0; ++i) {
        progress.SetPosition(int(i * 100 / kMemoryBlocks));
        if (!ReadDeviceMemory(3, block, i * kMemoryBlockSize, kMemoryBlockSize, &GlobalErrorInfo)) break;
        clone.append(reinterpret_cast<const char*>(block), kMemoryBlockSize);
    }
    progress.Hide();
    LongOperationActive = 0;
}

// The marker, the length and the checksum that makes the sum of all bytes 0.
void CloseClone(std::string& clone)
{
    std::memcpy(clone.data() + kMarkerOffset, kMarker, 4);
    const uint32_t length = uint32_t(clone.size());
    for (int i = 0; i < 4; ++i) clone[kLengthOffset + i] = char(length >> (8 * i));
    clone[kChecksumOffset] = 0;
    uint8_t sum = 0;
    for (char c : clone) sum = uint8_t(sum + uint8_t(c));
    clone[kChecksumOffset] = char(uint8_t(0 - sum));
}

}  // namespace

int AppendFile(std::string& target, const std::string& path, uint32_t exactSize)
{
    std::string bytes;
    if (path.empty() || !ReadWholeFile(path, bytes)) return 0;
    if (bytes.empty() || (exactSize != 0 && bytes.size() != exactSize)) return 0;
    target += bytes;
    return 1;
}

void M_CreateCloneClick()
{
    GlobalErrorInfo.code = 0;
    bool existed = false, backupMade = false, opened = false;
    std::string firmwarePath, bootPath, appendedPath;

    if (!WaitPendingStatusAnswer()) return;
    const MsgResult start = GetPrompts().MessageBox(MsgKind::Information, u"", StatText(32), MsgButtons::OkCancel);
    WaitPendingStatusAnswer();
    if (start != MsgResult::Ok) return;
    if (!ReadDeviceIdentity(&GlobalErrorInfo)) {
        ErrorBox(StatText(70));
        return;
    }
    const DeviceVersionRecord& fw = DeviceFirmwareVersion;
    if (CompareVersion3(fw.major, fw.minor, fw.patch, 1, 17, 6) < 0) {
        ErrorBox(StatText(76));
        WaitPendingStatusAnswer();
        return;
    }
    const DeviceVersionRecord& loader = DeviceLoaderVersion;
    if (CompareVersion3(loader.major, loader.minor, loader.patch, 1, 5, 0) < 0) {
        ErrorBox(StatText(77));
        WaitPendingStatusAnswer();
        return;
    }

    FileDialogRequest request;
    request.title = DiskText(307, true);
    request.folder = AppFolder + "QZ9_Clones";
    request.filter = u"clns (*.clns *.CLNS)";
    request.defaultExtension = "clns";
    request.overwritePrompt = false;  // the comment dialog says whether the file exists
    request.selectionChanged = PreviewCloneHeader;
    std::string path;
    if (!GetPrompts().SaveFileName(request, path)) return;
    WaitPendingStatusAnswer();
    const CloneFileName name = SplitCloneFileName(path);
    if (!name.Valid()) {
        ShowErrorEx(190, KIND_ERROR, ERR_HOST, 0, 0, 0);
        return;
    }

    // The comment of the file being replaced is offered again.
    std::error_code ec;
    existed = std::filesystem::exists(path, ec);
    std::u16string comment = existed ? FormerComment(path) : std::u16string();
    const std::u16string question =
        FormatText(StatText(existed ? 33 : 34), {Utf8ToUtf16(name.name), Utf8ToUtf16(name.extension)});
    const bool go = CloneServices.AskComment && CloneServices.AskComment(question, comment);
    WaitPendingStatusAnswer();
    if (!go) return;

    const std::string backupPath = AppFolder + "QZ9_Clones/BupCloneFile.bin";
    if (existed) {
        if (!CopyFileAtomically(path, backupPath)) {
            ShowErrorEx(3, KIND_ERROR, ERR_HOST, 0, 0, 0);
            return;
        }
        backupMade = true;
    }

    // The new content goes into a temporary file beside the chosen one.
    qzplatform::AtomicFile file;
    std::string clone;
    opened = file.Open(path);
    if (!opened) Fail(3);
    if (GlobalErrorInfo.code == 0) ReadDeviceIdentity(&GlobalErrorInfo);
    if (GlobalErrorInfo.code == 0) clone = BuildHeader(comment, firmwarePath, bootPath);
    if (GlobalErrorInfo.code == 0) ReadDeviceMemoryArea(clone);
    if (GlobalErrorInfo.code == 0) {
        if (!ReadFlashConfig("V:0")) {
            Fail(50);
        } else {
            appendedPath = qzplatform::FindCaseFree(AppFolder + "QZ9_Clones/FlashConfig.bin");
            if (appendedPath.empty()) appendedPath = AppFolder + "QZ9_Clones/FlashConfig.bin";
            if (!AppendFile(clone, appendedPath, kFlashConfigSize)) Fail(52);
        }
    }
    if (GlobalErrorInfo.code == 0) {
        appendedPath = FindExisting(bootPath);
        if (!AppendFile(clone, appendedPath, kBootImageSize)) Fail(52);
    }
    if (GlobalErrorInfo.code == 0) {
        appendedPath = FindExisting(firmwarePath);
        if (!AppendFile(clone, appendedPath)) Fail(52);
    }
    if (GlobalErrorInfo.code == 0) {
        CloseClone(clone);
        if (!file.Write(clone.data(), clone.size()) || !file.Commit()) Fail(3);
    }
    if (GlobalErrorInfo.code == 0) {
        GetPrompts().MessageBox(MsgKind::Information, u"", DiskText(309, false), MsgButtons::Ok);
        return;
    }
    file.Discard();

    // The error, then the clean-up: the incomplete result is kept as CorruptedCloneFile.bin.
    std::u16string message = BuildErrorMessage(GlobalErrorInfo);
    if (GlobalErrorInfo.code == 52 && GlobalErrorInfo.section == ERR_HOST) message += Utf8ToUtf16(appendedPath);
    ErrorBox(message);
    const std::string corruptedPath = AppFolder + "QZ9_Clones/CorruptedCloneFile.bin";
    if (!opened) {
        // The chosen file was never touched: a valid clone under its name stays as it is.
        uint8_t header[kHeaderSize];
        if (CheckCloneHeader(path, header)) return;
        if (!CopyFileAtomically(path, corruptedPath)) {
            ShowErrorEx(3, KIND_ERROR, ERR_HOST, 0, 0, 0);
            return;
        }
        if (existed && backupMade && CopyFileAtomically(backupPath, path))
            GetPrompts().MessageBox(MsgKind::Information, u"", StatText(80), MsgButtons::Ok);
        return;
    }
    if (!qzplatform::WriteFileAtomically(corruptedPath, clone.data(), clone.size())) {
        ShowErrorEx(3, KIND_ERROR, ERR_HOST, 0, 0, 0);
        return;
    }
    // A new name was never created; a former file was never replaced and stays as it was.
    if (existed && backupMade) GetPrompts().MessageBox(MsgKind::Information, u"", StatText(80), MsgButtons::Ok);
}
