#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "CaseFreeName.h"
#include "FwlCore.h"
#include "Fwldrdll.h"
#include "SndHexRun.h"
#include "UsbHid.h"
#include "UsbNamePattern.h"

T_DRV_INIT C_SndHex::DrvInitializedF = DRV_NONE;
uint64_t C_SndHex::HexErrorLine = 0;

// ---- C_VT_Xld ----

C_VT_Xld::C_VT_Xld() = default;
C_VT_Xld::C_VT_Xld(const C_VT_Xld& other) = default;
C_VT_Xld& C_VT_Xld::operator=(const C_VT_Xld& other) = default;
C_VT_Xld::~C_VT_Xld() = default;

short C_VT_Xld::CallBack(unsigned char*, unsigned short*, int*, unsigned long) { return 0; }

// ---- C_SndHex ----

C_SndHex::C_SndHex(T_PROTOCOL protocol, unsigned char noTimeout, unsigned char fast) : run_(new SndHexRun)
{
    SndHexRun& r = *run_;
    const T_DRV_INIT drv = DrvInitializedF;
    switch (protocol) {
    case PROT_CANOPEN:
    case PROT_CAN_ALTID:
        if (drv == DRV_CAN_ISA || drv == DRV_CAN_DONGLE || drv == DRV_CAN_PEAK)
            r.sdo = std::make_shared<C_SdoMast>(protocol, 0);
        r.pieceSize = 7;
        break;
    case PROT_V24:
        if (drv == DRV_V24) r.sdo = std::make_shared<C_SdoMast>(PROT_V24, fast);
        r.pieceSize = fast ? 1024 : 7;
        break;
    case PROT_ETHERNET:
        if (drv == DRV_ETHERNET) r.sdo = std::make_shared<C_SdoMast>(PROT_ETHERNET, 1);
        r.pieceSize = 1024;
        break;
    case PROT_USB:
        if (drv == DRV_USB) r.sdo = std::make_shared<C_SdoMast>(PROT_USB, 1);
        r.pieceSize = 62;
        break;
    default: break;
    }
    sdoClient = r.sdo.get();
    r.mode = 0;
    fwl::TransferTimeout = noTimeout ? 0 : 12000;
    fwl::SavedTransferTimeout = fwl::TransferTimeout;
    r.step = 0;
}

// A copy shares the SDO client and takes the buffers, but not the file of a run: a sequence
// belongs to the object that runs it.
C_SndHex::C_SndHex(const C_SndHex& other) : C_VT_Xld(other), run_(new SndHexRun(*other.run_))
{
    run_->ReleaseFile();
    run_->kind = SndHexRun::kNone;
    run_->step = 0;
    run_->mode = 0;
}

C_SndHex& C_SndHex::operator=(const C_SndHex& other)
{
    if (this == &other) return *this;
    C_VT_Xld::operator=(other);
    run_->ReleaseFile();
    *run_ = *other.run_;
    run_->ReleaseFile();
    run_->kind = SndHexRun::kNone;
    run_->step = 0;
    run_->mode = 0;
    return *this;
}

C_SndHex::~C_SndHex()
{
    run_->ReleaseFile();
    delete run_;
}

bool C_SndHex::SequenceRunning() const { return run_->kind != SndHexRun::kNone; }

short C_SndHex::CallBack(unsigned char* data, unsigned short* len, int* last, unsigned long reserved)
{
    SndHexRun& r = *run_;
    // The client asks for a piece: the device has answered. The long wait for the answer to the
    // start of a data domain is over; every further wait has the normal time-out, counted from
    // this answer.
    if (fwl::TransferTimeout != fwl::SavedTransferTimeout) {
        fwl::TransferTimeout = fwl::SavedTransferTimeout;
        r.timer.Start(fwl::TransferTimeout);
    }
    switch (r.mode) {
    case 1: {  // BIN piece
        *last = 0;
        uint32_t remaining = r.blockEnd > r.chunkPosition ? uint32_t(r.blockEnd - r.chunkPosition) : 0u;
        uint16_t piece;
        if (remaining <= r.pieceSize) {
            piece = static_cast<uint16_t>(remaining);
            *last = 1;
        } else {
            piece = r.pieceSize;
        }
        *len = piece;
        std::memcpy(data, r.chunk + r.chunkPosition, piece);
        r.chunkPosition = static_cast<uint16_t>(r.chunkPosition + piece);
        break;
    }
    case 2: {  // HEX piece: the next record, as it was read and checked before sending
        // After the last record of a stretch that ends without its end-of-file record, the record
        // sent last goes again as the last piece.
        int endOfData = 0;
        if (r.imagePosition >= r.image.size()) {
            r.imagePosition = r.lastPiece;
            endOfData = 1;
        }
        *len = 0;
        if (r.imagePosition < r.image.size()) {
            const uint8_t* piece = r.image.data() + r.imagePosition;
            const uint16_t length = static_cast<uint16_t>(piece[1] + 5);
            std::memcpy(data, piece, length);
            r.lastPiece = r.imagePosition;
            r.imagePosition += length;
            if (piece[4] == 1) endOfData = 1;  // the end-of-file record
            *len = length;
        }
        *last = endOfData;
        break;
    }
    case 3:  // upload piece: into the file; a short write ends the run with the file error
        if (*len != 0 && !r.writeFailed && r.upload) {
            if (!r.upload->Write(data, *len)) r.writeFailed = true;
        }
        break;
    default: break;
    }
    unsigned short progress =
        r.mode == 1 ? static_cast<unsigned short>((r.chunkIndex * kChunkSize + r.chunkPosition) >> 8) : *len;
    short result = 0;
    if (owner) result = owner->CallBack(data, &progress, last, reserved);
    if (plainCallback) result = plainCallback(data, &progress, last, reserved);
    return result;
}

int C_SndHex::StatusBusy(short* error, unsigned long* count)
{
    SndHexRun& r = *run_;
    if (r.mode == 0 || !r.sdo) return 0;
    uint32_t c = 0;
    int busy = r.sdo->Poll(error, &c);
    *count = c;
    if (*error != 0 && r.kind != SndHexRun::kNone) r.statusError = *error;  // the sequence must see it too
    if (busy) return 1;
    if (r.kind == SndHexRun::kNone) {
        r.mode = 0;
        r.ReleaseFile();
    }
    return 0;
}

void C_SndHex::HandleApplStrt()
{
    SndHexRun& r = *run_;
    if (!r.sdo) return;
    std::atomic_ref<int> flag(r.sdo->applStartFlag);
    if (flag.load()) fwl::GetConsole().Print(" .. Application StartFlg is detected .. ");
    if (DrvInitializedF != DRV_USB) return;
    // The receive thread clears the flag once the restarted device is back (or has stayed
    // away too long); a device that stays on the bus is not waited for without end.
    const uint64_t deadline = fwl::NowMs() + fwl::ApplStartWaitMs;
    while (flag.load() && fwl::NowMs() < deadline) fwl::SleepMs(1);
}

void C_SndHex::NextStepWhenFinished(short* error, const char* connectText)
{
    SndHexRun& r = *run_;
    uint32_t count = 0;
    if (!r.PollFinished(error, &count)) return;
    if (connectText && fwl::ConnectPending) {
        HandleApplStrt();
        fwl::GetConsole().Print(connectText);
        fwl::ConnectPending = false;
    }
    r.timer.Start(fwl::TransferTimeout);
    ++r.step;
}

short C_SndHex::DrvInitUsb(const char* namePattern)
{
    DrvInitializedF = DRV_NONE;
    char name[256];
    int end = 0;
    int restart = 1;
    do {
        if (!fwl::NextUsbDeviceName(restart, namePattern, name, &end))
            return static_cast<short>(fwl::USB_ERR_PARAMETERS);
        restart = 0;
        short result = fwl::UsbOpen(name);
        if (result == 0) {
            DrvInitializedF = DRV_USB;
            return 0;
        }
        if (result == static_cast<short>(fwl::USB_ERR_THREAD)) return result;
    } while (!end);
    return static_cast<short>(fwl::USB_ERR_NOT_FOUND);
}

void C_SndHex::DrvCloseUsb()
{
    if (DrvInitializedF != DRV_USB) return;
    DrvInitializedF = DRV_NONE;
    fwl::HidClose();
}

// ---- helpers of the sequences ----

namespace fwl {

bool NameWithExtension(const char* name, const char* extension, std::string* out)
{
    if (!name) return false;
    std::string n(name);
    size_t component = n.find_last_of("/\\");
    size_t dot = n.find_last_of('.');
    bool hasExtension = dot != std::string::npos && (component == std::string::npos || dot > component);
    if (!hasExtension) n += extension;
    if (n.empty() || n.size() > kMaxFileName) return false;
    // An appended extension finds the file whatever the case of its extension on disk.
    if (!hasExtension) {
        std::string existing = qzplatform::FindCaseFree(n, std::strlen(extension));
        if (!existing.empty() && existing.size() <= kMaxFileName) n = std::move(existing);
    }
    *out = std::move(n);
    return true;
}

OpenedFile OpenFile(const std::string& name, const char* mode, uint64_t* size)
{
    const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st {};
    // A regular file reads the same with or without waiting; the flag is dropped all the same.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || fcntl(fd, F_SETFL, O_RDONLY) != 0) {
        ::close(fd);
        return nullptr;
    }
    OpenedFile f(fdopen(fd, mode));
    if (!f) {
        ::close(fd);
        return nullptr;
    }
    *size = static_cast<uint64_t>(st.st_size);
    return f;
}

short CheckTimeout(C_Timer& timer, short error, bool allowRetry)
{
    if (!timer.Expired()) return error;
    if (allowRetry && C_SndHex::DrvInitializedF == DRV_ETHERNET) {
        Console& console = GetConsole();
        console.Print("\r\nTimeout!!! Retry(j/n)?");
        int key = console.ReadKey();
        RetryKey = static_cast<char>(key);
        console.Print(std::string(1, RetryKey));
        if (key == 'j' || key == 'J') {
            ResendRequest = 1;
            timer.Start(TransferTimeout);
            return error;
        }
    }
    return static_cast<short>(SNDHEX_ERR_TIMEOUT);
}

}  // namespace fwl
