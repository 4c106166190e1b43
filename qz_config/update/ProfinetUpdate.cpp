/*
 * Sends an image file picked by the user to the device, block by block. ProfinetUpdateCommand
 * reads the file whole into a TpsImage, so nothing is sent unless all of it could be read.
 * DownloadTpsImage then makes one request per block and stops at the first that fails.
 * TpsBlockCount and MakeTpsImageBlock both work out where the image ends and must agree, since the
 * last block carries a mark.
 */
#include "update/ProfinetUpdate.h"

#include <algorithm>
#include <fstream>

#include "link/MainLoopState.h"
#include "texts/Conversions.h"
#include "texts/DatenPfad.h"
#include "texts/Prompts.h"
#include "texts/ShowError.h"
#include "texts/Texts.h"
#include "transfer/ProgressWindow.h"
#include "transfer/Transfer.h"
#include "update/LoaderRuns.h"

std::string TpsImagePath;

namespace {

constexpr uint8_t CMD_TPS_IMAGE_BLOCK = 0x0E;
constexpr uint8_t TPS_BLOCK_PAYLOAD = 59;
constexpr size_t TPS_OFS_WORD = 5;
constexpr size_t TPS_OFS_DATA = 9;
constexpr int16_t ERR_TPS_FILE = 56;

}  // namespace

int ReadWholeFile(const std::string& path, TpsImage& image)
{
    // Reset first, so that a failed read leaves an empty image and not the previous one. An empty
    // file counts as read, with length 0.
    image = TpsImage{};
    if (path.empty()) return 0;
    std::ifstream file(path, std::ios::binary);
    if (!file) return 0;
    // One byte more than fits tells a file that is too large; such a file is refused whole
    // rather than sent cut short.
    std::vector<uint8_t> data(kTpsImageCapacity + 1);
    file.read(reinterpret_cast<char*>(data.data()), std::streamsize(data.size()));
    // A file shorter than the buffer sets the end and fail flags, which is the normal case here,
    // so just a real read error is tested.
    if (file.bad()) return 0;
    const size_t n = size_t(file.gcount());
    if (n > kTpsImageCapacity) return 0;
    data.resize(n);
    image.Length = uint32_t(n);
    image.Data = std::move(data);
    return 1;
}

uint32_t TpsBlockCount(const TpsImage& image)
{
    // Rounds up, so one byte beyond a full block adds another. An empty image still counts as one
    // block, which goes out without data but with the last-block mark.
    return image.Length == 0 ? 1 : (image.Length + kTpsBlockBytes - 1) / kTpsBlockBytes;
}

int TpsProgress(const TpsImage& image, uint32_t block)
{
    // An image shorter than one block has no divisor of its own.
    const uint32_t divisor = std::max<uint32_t>(1, image.Length / kTpsBlockBytes);
    // The mark is masked out before the block number is used. Ten full blocks run from 0 to 90
    // percent; with a partly filled eleventh, that one reaches 100.
    return int((block & ~kTpsLastBlock) * 100u / divisor);
}

DeviceMessage MakeTpsImageBlock(const TpsImage& image, uint32_t block, uint16_t* timeoutMs)
{
    DeviceMessage m = MakeRequest(CMD_TPS_IMAGE_BLOCK, TPS_BLOCK_PAYLOAD);
    m[4] = 1;
    const uint64_t offset = uint64_t(block) * kTpsBlockBytes;
    const uint32_t remaining = offset >= image.Length ? 0 : uint32_t(image.Length - offset);
    // A remainder of exactly one block is the last, so an image of two full blocks is marked at
    // block 1 and no empty block follows.
    const bool last = remaining <= kTpsBlockBytes;
    const uint32_t take = last ? remaining : kTpsBlockBytes;
    const uint32_t word = block | (last ? kTpsLastBlock : 0);
    // The block number and its mark go out lowest byte first, in bytes 5 to 8, directly before the
    // data.
    for (int i = 0; i < 4; ++i) m[TPS_OFS_WORD + size_t(i)] = uint8_t(word >> (8 * i));
    std::copy_n(image.Data.begin() + std::ptrdiff_t(offset), take, m.bytes + TPS_OFS_DATA);
    if (timeoutMs) *timeoutMs = last ? kTpsLastBlockTimeoutMs : kTpsBlockTimeoutMs;
    return m;
}

int DownloadTpsImage(const TpsImage& image, ErrorInfo* error)
{
    error->code = 0;
    // Held before the wait, so that no new status request follows the one being waited for.
    MainFlags.PollingSuspended = 1;
    WaitPendingStatusAnswer();
    ProgressWindow& progress = GetProgressWindow();
    progress.SetCaption(DiskText(119, false));
    LongOperationActive = 1;
    progress.Show();
    int result = 1;
    // -1 matches no percentage, so the first block sets the bar; later the window is touched when
    // the number changes.
    int shown = -1;
    const uint32_t count = TpsBlockCount(image);
    for (uint32_t block = 0; block < count; ++block) {
        const int percent = TpsProgress(image, block);
        if (percent != shown) {
            progress.SetPosition(percent);
            shown = percent;
        }
        uint16_t timeout = 0;
        const DeviceMessage request = MakeTpsImageBlock(image, block, &timeout);
        uint8_t answer[64] = {};
        if (!SendRequestTimed(request, answer, timeout, error)) {
            // Leaves through the common end below, which releases the polling and hides the window
            // after a failure too.
            result = 0;
            break;
        }
    }
    MainFlags.PollingSuspended = 0;
    progress.Hide();
    LongOperationActive = 0;
    return result;
}

void ProfinetUpdateCommand()
{
    FileDialogRequest request;
    request.folder = AppFolder + "tps_fsw";
    request.filter = u"IMG (*.IMG *.img *.Img)";
    request.defaultExtension = "IMG";
    std::string path;
    if (!GetPrompts().OpenFileName(request, path)) {
        GetPrompts().MessageBox(MsgKind::Error, u"Error", u"No File selected!", MsgButtons::Ok);
        return;
    }
    // Stored before the file is read, so it names the last file picked even if reading or sending
    // fails.
    TpsImagePath = path;
    TpsImage image;
    if (!ReadWholeFile(path, image)) {
        ShowErrorEx(ERR_TPS_FILE, KIND_ERROR, ERR_HOST, 0, 0, 0);
        return;
    }
    if (!DownloadTpsImage(image, &GlobalErrorInfo)) {
        ShowError(GlobalErrorInfo);
        return;
    }
    // The module restarts with its new firmware; whether the device is back in time or not,
    // the image went through.
    WaitForDeviceReturn();
    GetPrompts().MessageBox(MsgKind::Information, u"Information",
                            u"Update of PROFINET-FW with file\n\"" + Utf8ToUtf16(path) + u"\"\nsuccessfull!",
                            MsgButtons::Ok);
}
