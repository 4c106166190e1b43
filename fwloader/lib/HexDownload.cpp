/*
 * Sends the records of a HEX file to the device in numbered steps, whose state lives in the run
 * object between calls. Step 1 reads and checks the records into memory and starts the connect
 * request; the parameters, an optional slot and the data follow, each start step paired with a
 * polling step. With blocking set, one call loops until the end or an error; otherwise each call
 * makes a single pass and has to be repeated with the same arguments. A file that is refused
 * leaves the run ready for a new sequence.
 */
#include <cstdio>

#include "FwlCore.h"
#include "Fwldrdll.h"
#include "HexRecords.h"
#include "SndHexRun.h"

namespace {

// The line (from 1) in which the byte at offset lies.
uint64_t LineAt(FILE* file, uint64_t offset)
{
    uint64_t line = 1;
    for (uint64_t i = 0; i < offset; ++i) {
        int c = getc_unlocked(file);
        if (c == EOF) break;
        if (c == '\n') ++line;
    }
    return line;
}

}  // namespace

short C_SndHex::HexDownload(C_VT_Xld* owner, T_PLAIN_CALLBACK callback, unsigned short node, const char* file,
                            unsigned short flashStart, unsigned short flashType, unsigned short firstSector,
                            unsigned short lastSector, unsigned short mbSlot, int ram, int stayInLoader,
                            unsigned short zorb5, unsigned long rParam, int fileOffset, unsigned long byteCount,
                            int blocking)
{
    SndHexRun& r = *run_;
    if (short refused = r.Refusal(SndHexRun::kHex)) return refused;
    // Only a new run gets its step and node set; a later call in step mode carries on where the
    // last one stopped.
    if (r.kind == SndHexRun::kNone) {
        r.kind = SndHexRun::kHex;
        r.step = 0;
        r.node = node;
        r.statusError = 0;
    }
    uint32_t lastCount = 0;
    short error = 0;
    fwl::ConnectPending = true;
    r.timer.Start(fwl::TransferTimeout);
    fwl::GetConsole().Print("\r\nConnectRequest ....");

    // Refuses the file before anything was sent; the next call begins a new sequence.
    auto refuse = [&r](uint16_t code) {
        r.ReleaseFile();
        r.kind = SndHexRun::kNone;
        r.step = 0;
        return static_cast<short>(code);
    };

    do {
        switch (r.step) {
        case 0: r.step = 1; break;
        case 1: {
            this->owner = owner;
            this->plainCallback = callback;
            std::string name;
            uint64_t size = 0;
            fwl::OpenedFile f;
            if (!fwl::NameWithExtension(file, ".HEX", &name) || !(f = fwl::OpenFile(name, "r", &size))) {
                r.kind = SndHexRun::kNone;
                r.step = 0;
                return static_cast<short>(SNDHEX_ERR_FILE_NOT_FOUND);
            }
            // Places in the file are counted in 32 bits: a longer file cannot be read to its end.
            if (size >= fwl::kAddressSpace) return refuse(fwl::kErrBeyondMemory);
            uint64_t startPosition = 0;
            uint64_t startLine = 1;
            if (fileOffset != -1) {
                // Only -1 means the whole file; other values are taken as unsigned 32-bit places.
                // An offset of 0x100 with a byteCount of 0x200 sets the limit to 0x300.
                startPosition = static_cast<uint32_t>(fileOffset);
                startLine = LineAt(f.get(), startPosition);
                std::fseek(f.get(), static_cast<long>(startPosition), SEEK_SET);
                fwl::HexReadLimit = static_cast<uint32_t>(static_cast<uint32_t>(fileOffset) + byteCount);
            } else {
                fwl::HexReadLimit = 0xFFFFFFFFu;
            }
            // The file is read once, up to the length it had when it was opened: every record is
            // checked before anything is sent, and the records are sent as they were checked.
            // Nothing done to the file from here on reaches the device.
            r.ReleaseFile();
            const fwl::HexRead read = fwl::ReadHexRecords(f.get(), startPosition, startLine, fwl::HexReadLimit, size,
                                                          fileOffset == -1, &r.image, fwl::DownloadImageLimit);
            f.reset();
            switch (read.status) {
            case fwl::HexRead::Sound: break;
            case fwl::HexRead::Damaged: HexErrorLine = read.line; return refuse(SNDHEX_ERR_HEX_DAMAGED);
            case fwl::HexRead::Unreadable: return refuse(SNDHEX_ERR_FILE_OPEN);
            case fwl::HexRead::TooLarge: return refuse(fwl::kErrBeyondMemory);
            }
            error = r.StartRequest(this, rParam, 3);
            break;
        }
        case 2: NextStepWhenFinished(&error, "\r\nDevice connected ...."); break;
        case 3:
            r.mode = 2;
            // A stayInLoader of 1 gives 64 + 1 = 0x41, and 0x49 with zorb5, whose bit is 0x08 here
            // but 0x10 in BinUpload.
            r.recParams[0] = static_cast<uint8_t>(stayInLoader * 64 + 1);
            if (zorb5) r.recParams[0] |= 0x08;
            if (ram) {
                r.recParams[1] = r.recParams[2] = r.recParams[3] = 0;
            } else {
                // The high byte of flashStart and the type share one byte by addition: 0xA000 with
                // type 2 gives 0xA0 + 0x02 = 0xA2.
                r.recParams[1] = static_cast<uint8_t>((flashStart >> 8) + (flashType & 0xFF));
                r.recParams[2] = static_cast<uint8_t>(firstSector);
                r.recParams[3] = static_cast<uint8_t>(lastSector);
            }
            error = r.StartObject(this, 0x30F0, ram ? 1 : 0, 4, r.recParams, 0);
            break;
        case 4: NextStepWhenFinished(&error, "\r\nDevice connected ...."); break;
        case 5:
            if (mbSlot != 0) {
                r.recSlot[0] = static_cast<uint8_t>(mbSlot);
                r.recSlot[1] = static_cast<uint8_t>(mbSlot >> 8);
                r.recSlot[2] = r.recSlot[3] = 0;
                error = r.StartObject(this, 0x30FB, 0, 4, r.recSlot, 0);
            } else {
                r.step = 7;
            }
            break;
        case 6: NextStepWhenFinished(&error); break;
        case 7: error = r.StartData(this, 0x30F1); break;
        case 8:
            // Step 9 has no case of its own: it lies beyond the loop's bound of 8 and marks the
            // data as finished.
            if (r.PollDomain(&error, &lastCount)) r.step = 9;
            break;
        default: error = static_cast<short>(SNDHEX_ERR_STEP); break;
        }
        error = r.EndPass(error, true, blocking);
    } while (blocking && error == 0 && r.step <= 8);

    if (error != 0) r.sdo->Reset();
    // No error and a step up to 8 means the run goes on in the next call, so EndSequence has to
    // wait; an error ends the run at whatever step it stood.
    if (error == 0 && r.step <= 8) return 0;
    r.EndSequence();
    return error;
}
