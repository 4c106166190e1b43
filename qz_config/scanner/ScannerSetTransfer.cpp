#include "scanner/ScannerSetTransfer.h"

#include <cstring>

#include "RegularFile.h"
#include "link/DeviceMessage.h"
#include "link/MainLoopState.h"
#include "link/VersionCheck.h"
#include "texts/Conversions.h"
#include "texts/DatenPfad.h"
#include "texts/Prompts.h"
#include "texts/ShowError.h"
#include "texts/TextFormat.h"
#include "texts/Texts.h"
#include "transfer/ProgressWindow.h"
#include "transfer/Transfer.h"

ScannerParamSet ScannerSet;

namespace {

constexpr uint8_t kReadBlock = 0x29, kWriteBlock = 0x09, kClearUserSet = 0x49;
constexpr int32_t kErrSetFileUnreadable = 142;  // ERR_HOST: the set file named cannot be read

void SetFailure(ErrorInfo* error, int32_t code, int16_t section)
{
    error->code = code;
    error->kind = KIND_ERROR;
    error->section = section;
    error->mode = 0;
}

// The main loop's status request may still wait for its answer: that answer is taken first, so
// that it cannot pass for the answer to a request of ours. When it does not come in time, it is
// the main loop's request that went unanswered, which the main loop itself deals with: the set
// transfer goes on, and the device's answers to its own requests alone decide its outcome (a
// device that is gone does not answer them either). A command thus never reports a time-out and
// then carries on with success.
void SettleMainLoopStatusRequest() { WaitPendingStatusAnswer(); }

}  // namespace

int ReadScannerSet(uint16_t setNumber, ErrorInfo* error)
{
    ScannerSet[0] = 0;
    error->code = 0;
    SettleMainLoopStatusRequest();
    ReadDeviceVersion(1);
    DeviceMessage request = MakeRequest(kReadBlock, 2);
    request[4] = uint8_t(setNumber);
    request[5] = 0;
    uint8_t answer[kDeviceMessageSize] = {};
    if (SendRequest(request, answer, error)) {
        std::memcpy(ScannerSet.data(), answer + 6, kScannerBlockBytes);
        if (answer[2] & kAnswerNoDataBit) ScannerSet[0] = 0;
    } else {
        ScannerSet[0] = 0;
    }
    if (error->code != 0) {
        ShowError(*error);
        return 0;
    }
    return 1;
}

int LoadScannerFile(ErrorInfo* error)
{
    error->code = 0;
    CurrentDataPath.NewFile = 0;
    ScannerSet = ScannerParamSet{};
    int result = 1;
    std::string content;
    // Opened without waiting, and only a regular file: a FIFO or device node named as a set file
    // cannot hang the program.
    const qzplatform::FileRead read = qzplatform::ReadRegularFile(CurrentDataPath.FilePath, kScannerSetBytes, content);
    if (read == qzplatform::FileRead::Missing || read == qzplatform::FileRead::Unreadable) {
        // A set file that cannot be read is refused: taking it as an empty set would write
        // zeros into the device.
        SetFailure(error, kErrSetFileUnreadable, ERR_HOST);
        const std::u16string text = FormatText(SectionText(int16_t(kErrSetFileUnreadable), u"ERR_HOST", 80),
                                               {Utf8ToUtf16(CurrentDataPath.FilePath)});
        GetPrompts().MessageBox(MsgKind::Error, u"", text, MsgButtons::Ok);
        result = 0;
    } else if (read == qzplatform::FileRead::TooLong || content.size() != kScannerSetBytes) {
        error->code = 2;
        GetPrompts().MessageBox(MsgKind::Warning, u"", u"Konfig-File has illegal size!", MsgButtons::Ok);
        result = 0;
    } else {
        std::memcpy(ScannerSet.data(), content.data(), kScannerSetBytes);
    }
    ExtractBaseName();
    return result;
}

int StoreScannerSet(int clear, ErrorInfo* error)
{
    error->code = 0;
    ProgressWindow& progress = GetProgressWindow();
    progress.SetCaption(DiskText(119, false));
    LongOperationActive = 1;
    progress.Show();

    SettleMainLoopStatusRequest();
    const uint8_t set = uint8_t(0x80 + (CurrentDataPath.UserSetNumber & 0xFF));
    uint8_t answer[kDeviceMessageSize] = {};
    if (clear == 0) {
        for (int block = 0; block < kScannerBlockCount; ++block) {
            progress.SetPosition(block * 100 / 5);
            DeviceMessage request = MakeRequest(kWriteBlock, 2 + kScannerBlockBytes);
            request[4] = set;
            request[5] = uint8_t(block);
            std::memcpy(&request[6], ScannerSet.data() + kScannerBlockBytes * block, kScannerBlockBytes);
            if (!SendRequest(request, answer, error)) break;
        }
    } else {
        DeviceMessage request = MakeRequest(kClearUserSet, 1);
        request[4] = set;
        SendRequest(request, answer, error);
    }

    progress.Hide();
    LongOperationActive = 0;
    if (error->code == 0)
        GetPrompts().MessageBox(MsgKind::Information, u"", DiskText(171, false), MsgButtons::Ok);
    else
        ShowError(*error);
    VersionFlags &= ~(VF_CONTENT_DROPPED | VF_DOWNLOAD_REFUSED);
    StatusRefreshRequest = 1;
    return error->code == 0 ? 1 : 0;
}
