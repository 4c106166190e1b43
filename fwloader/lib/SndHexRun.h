// State of a C_SndHex object and of the sequence it runs, shared by the three sequences.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "AtomicFile.h"
#include "ByteOrder.h"
#include "FwlCore.h"
#include "Fwldrdll.h"
#include "SdoMast.h"

// Codes of the download class.
enum : uint16_t {
    SNDHEX_ERR_FILE_NOT_FOUND = 0x1001,
    SNDHEX_ERR_FILE_OPEN = 0x1002,
    SNDHEX_ERR_TIMEOUT = 0x1003,
    SNDHEX_ERR_HEX_DAMAGED = 0x1004,
    SNDHEX_ERR_STEP = 0xFFFF,
};

constexpr size_t kDomainBufferSize = 2304;
constexpr size_t kChunkSize = 32768;
constexpr size_t kMaxFileName = 255;

namespace fwl {

// The file name with the extension appended when it has none (an existing file whose extension
// differs from the appended one only in case is taken); false when it is too long.
bool NameWithExtension(const char* name, const char* extension, std::string* out);

// Opens a download file for reading: only a regular file, opened without waiting (a FIFO
// without a writer would block the open, a device such as /dev/zero never ends). Its length in
// bytes goes to *size. nullptr when it is missing or no regular file. The file closes with the
// object.
struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using OpenedFile = std::unique_ptr<FILE, FileCloser>;
OpenedFile OpenFile(const std::string& name, const char* mode, uint64_t* size);

// The loader places data with 32-bit addresses (a BIN block's linear address, a HEX record's
// extended address plus offset) and counts its place in a HEX file in 32 bits: nothing beyond
// this can be loaded. A file that reaches past it is refused with the device's own abort for
// data beyond its memory.
constexpr uint64_t kAddressSpace = uint64_t(1) << 32;
constexpr uint16_t kErrBeyondMemory = SDO_ERR_DEVICE_ABORT + 13;

// Looks at the sequence timer after a pass; an expiry turns the error into the time-out,
// except on Ethernet where the user may ask for a repeat (allowRetry).
short CheckTimeout(C_Timer& timer, short error, bool allowRetry);

}  // namespace fwl

struct SndHexRun {
    enum Kind { kNone, kHex, kBin, kUpload };

    // Object members.
    int16_t mode = 0;
    uint8_t domain[kDomainBufferSize] = {};
    int16_t step = 0;
    uint16_t blockStart = 0;
    uint16_t blockEnd = 0;
    uint32_t chunkIndex = 0;
    uint16_t chunkPosition = 0;
    uint8_t chunk[kChunkSize] = {};
    uint16_t pieceSize = 7;
    std::shared_ptr<C_SdoMast> sdo;

    // The sequence under way and the values it hands to the SDO client (they must stay valid
    // until the client has sent them).
    Kind kind = kNone;
    uint16_t node = 0;
    uint8_t recRequest[4] = {};
    uint8_t recParams[4] = {};
    uint8_t paramSubindex = 0;
    uint8_t recSlot[4] = {};
    uint8_t recLength[4] = {};
    uint8_t recAddress[4] = {};
    uint32_t lastCount = 0;
    short statusError = 0;  // an error that StatusBusy took from the client for the sequence

    // The download as it was read from its file, once, before anything was sent: the converted
    // records of a HEX file one after another, or the stretch of a BIN file. What happens to the
    // file afterwards does not reach the device. imagePosition: where the next piece or chunk
    // begins; lastPiece: where the HEX piece sent last begins.
    std::vector<uint8_t> image;
    size_t imagePosition = 0;
    size_t lastPiece = 0;

    // BIN download.
    bool firstBlock = false, lastBlock = false, chunkConsumed = false, endOfFile = false, wholeChunk = false;
    uint64_t remaining = 0;  // bytes of the image not yet taken into a chunk

    uint32_t readCount = 0;
    uint16_t scanIndex = 0;
    uint16_t runCount = 0;
    uint16_t mbSlot = 0, segment = 0, offset = 0;
    int stayInLoader = 0;

    // Upload: the received bytes go into a temporary file beside the target, which replaces
    // the target only when the whole upload has succeeded.
    std::shared_ptr<qzplatform::AtomicFile> upload;
    bool writeFailed = false;

    C_Timer timer;

    // Why a sequence of kind k cannot run now (no driver open, or a sequence of another kind under
    // way); 0 when it can.
    short Refusal(Kind k) const
    {
        if (!sdo) return static_cast<short>(COMM_ERR_NOT_INITIALIZED);
        if (kind != kNone && kind != k) return static_cast<short>(SDO_ERR_BUSY);
        return 0;
    }

    // Starts the download of one object of the sequence; on success restarts the timer and moves
    // to the next step. 0 or the client's code.
    short StartObject(C_VT_Xld* self, uint16_t index, uint8_t sub, uint32_t size, uint8_t* data, uint32_t flags)
    {
        const short result = sdo->StartDownload(self, nullptr, node, index, sub, size, data, flags);
        if (result == 0) {
            timer.Start(fwl::TransferTimeout);
            ++step;
        }
        return result;
    }

    // Sends the caller's request parameter, when there is one, as the first object of the sequence;
    // without it the sequence goes on at step skipTo. 0 or the client's code.
    short StartRequest(C_VT_Xld* self, unsigned long rParam, int16_t skipTo)
    {
        if (rParam == 0) {
            step = skipTo;
            return 0;
        }
        qzplatform::PutU32(recRequest, static_cast<uint32_t>(rParam));
        return StartObject(self, 0x30FC, 0, 4, recRequest, 0);
    }

    // Starts the data of the sequence as one domain object. The wait for the answer to its start
    // may last 90 s, unless the run has no time-out: the device may erase its flash first. The
    // client's first request for a piece ends that wait and brings back the normal time-out.
    short StartData(C_VT_Xld* self, uint16_t index)
    {
        fwl::SavedTransferTimeout = fwl::TransferTimeout;
        if (fwl::TransferTimeout != 0) fwl::TransferTimeout = 90000;
        return StartObject(self, index, 0, kDomainBufferSize, domain, 3);
    }

    // Polls the running transfer. The error it hands out (or one that StatusBusy took from the
    // client for the sequence) goes to *error; true when the transfer has finished.
    bool PollFinished(short* error, uint32_t* count)
    {
        short e = 0;
        const int busy = sdo->Poll(&e, count);
        if (statusError) e = statusError, statusError = 0;
        *error = e;
        return !busy;
    }

    // Polls the data domain; true when it has finished. While it runs, every new byte count
    // restarts the timer: the time-out is the longest time without progress.
    bool PollDomain(short* error, uint32_t* lastCount)
    {
        uint32_t count = 0;
        if (PollFinished(error, &count)) return true;
        if (count != *lastCount) {
            *lastCount = count;
            timer.Start(fwl::TransferTimeout);
        }
        return false;
    }

    // A fault beside the transfer (an upload file that did not take what arrived) stops the
    // transfer: the sequence fails with the fault's code.
    short StopOnFault(bool fault, uint16_t code, short error)
    {
        if (!fault || error != 0) return error;
        sdo->Abort();
        return static_cast<short>(code);
    }

    // Ends one pass of a sequence: an expired timer turns into the time-out (allowRetry: on
    // Ethernet the user may ask for a repeat), and a blocking call waits briefly for the device's
    // answer before the next pass.
    short EndPass(short error, bool allowRetry, int blocking)
    {
        error = fwl::CheckTimeout(timer, error, allowRetry);
        if (blocking && error == 0) WaitForAnswer();
        return error;
    }

    // The sequence has ended, with or without an error: the object is idle again, and a time-out
    // raised for the start of its data, if the device never answered it, is normal again.
    void EndSequence()
    {
        fwl::TransferTimeout = fwl::SavedTransferTimeout;
        ReleaseFile();
        mode = 0;
        step = 0;
        kind = kNone;
    }

    // Between the passes of a blocking sequence: a short wait for the device's answer, so that
    // the loop does not keep a core busy while the device works.
    void WaitForAnswer()
    {
        if (sdo) sdo->WaitForAnswer(fwl::AnswerWaitMs());
    }

    // Lets go of the file of the run: the image of a download is dropped, an upload that has not
    // been finished is discarded.
    void ReleaseFile()
    {
        std::vector<uint8_t>().swap(image);
        imagePosition = lastPiece = 0;
        upload.reset();
    }

    // The upload has ended: on success its file replaces the target (a failure to do so fails
    // the run), otherwise it is removed and the target stays as it was.
    void FinishUpload(bool succeeded)
    {
        if (upload && succeeded && !upload->Commit()) writeFailed = true;
        upload.reset();
    }
};
