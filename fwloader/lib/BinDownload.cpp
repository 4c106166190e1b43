/*
 * Sends a raw binary file to the device as a series of addressed blocks, through a state machine
 * whose state is kept in the shared SndHexRun. The first call checks the file and reads the image
 * into memory; later calls of a non-blocking run carry on from the saved step. After connecting,
 * the image is taken chunk by chunk, each chunk is sent whole or split at long 0xFF gaps, and for
 * a block the parameters, an optional slot, the length, the address and then the data go out in
 * that order. Reaching step 30 or an error ends the run.
 */
#include <algorithm>
#include <cstring>

#include "ByteOrder.h"
#include "FwlCore.h"
#include "Fwldrdll.h"
#include "SndHexRun.h"

using qzplatform::PutU32;

namespace {

// Bytes of a file of `size` bytes that the run sends: from fileOffset on, at most byteCount of
// them when fileOffset is given, else the whole file.
uint64_t ImageLength(uint64_t size, int fileOffset, unsigned long byteCount)
{
    // -1 selects the whole file and byteCount is ignored. Other offsets are read as unsigned
    // 32-bit numbers, so one above 2 GB arrives as a negative int. With size 0x1000, offset 0xC00
    // and byteCount 0x800 the result is 0x400, what the file still holds.
    if (fileOffset == -1) return size;
    const uint64_t from = static_cast<uint32_t>(fileOffset);
    return from >= size ? 0 : std::min<uint64_t>(size - from, static_cast<uint32_t>(byteCount));
}

}  // namespace

// With blocking 0 a call makes one pass and returns 0 while the run goes on, and also 0 when it
// has ended well. Most arguments are read during set-up alone, but rParam is used at step 18, a
// later pass, so it must be passed again.
short C_SndHex::BinDownload(C_VT_Xld* owner, T_PLAIN_CALLBACK callback, short node, const char* file,
                            unsigned short flashStart, unsigned short flashType, unsigned short firstSector,
                            unsigned short lastSector, unsigned short mbSlot, unsigned short segment,
                            unsigned short offset, int ram, short mParam, int stayInLoader, unsigned short zorb5,
                            unsigned long rParam, int fileOffset, unsigned long byteCount, int blocking)
{
    SndHexRun& r = *run_;
    if (short refused = r.Refusal(SndHexRun::kBin)) return refused;
    short error = 0;
    // kind becomes kBin only after the image has been read, so a set-up that fails leaves no run
    // behind and the next call starts afresh.
    if (r.kind == SndHexRun::kNone) {
        // Set-up of a run.
        r.firstBlock = true;
        r.lastBlock = r.chunkConsumed = r.endOfFile = false;
        r.lastCount = 0;
        r.chunkIndex = 0;
        r.statusError = 0;
        this->owner = owner;
        this->plainCallback = callback;
        std::string name;
        uint64_t size = 0;
        fwl::OpenedFile f;
        if (!fwl::NameWithExtension(file, ".BIN", &name) || !(f = fwl::OpenFile(name, "rb", &size)))
            return static_cast<short>(SNDHEX_ERR_FILE_NOT_FOUND);
        if (size == 0) return static_cast<short>(SNDHEX_ERR_FILE_NOT_FOUND);
        // The image must end within the 32-bit addresses of its blocks: past them the addresses
        // would wrap round and the end of the image overwrite its start.
        const uint64_t length = ImageLength(size, fileOffset, byteCount);
        // The sum is formed in 64 bits so that it cannot wrap before the comparison. An image that
        // ends exactly at the limit passes.
        if (uint64_t(segment) * 16 + offset + length > fwl::kAddressSpace || length > fwl::DownloadImageLimit)
            return static_cast<short>(fwl::kErrBeyondMemory);
        // The image is read once, as long as the file is now, before anything is sent: a file that
        // ends earlier is no image to send, and nothing done to the file from here on reaches the
        // device.
        r.ReleaseFile();
        r.image.resize(static_cast<size_t>(length));
        if (fileOffset != -1) std::fseek(f.get(), static_cast<long>(static_cast<uint32_t>(fileOffset)), SEEK_SET);
        // A length of zero, from an offset at or past the end of the file, needs no read and
        // counts as complete.
        const bool whole = length == 0 || std::fread(r.image.data(), 1, r.image.size(), f.get()) == r.image.size();
        f.reset();
        if (!whole) {
            r.ReleaseFile();
            return static_cast<short>(SNDHEX_ERR_FILE_OPEN);
        }
        r.remaining = length;
        // The search for 0xFF gaps is left to a plain flash download of a whole file, since
        // skipped bytes match what erased flash reads. In the other cases the 0xFF bytes are sent
        // like the rest.
        r.wholeChunk = mParam != 0 || ram != 0 || fileOffset != -1;
        r.mode = 1;
        r.kind = SndHexRun::kBin;
        r.step = 0;
        r.node = static_cast<uint16_t>(node);
        r.mbSlot = mbSlot;
        r.segment = segment;
        r.offset = offset;
        r.stayInLoader = stayInLoader;
        r.recParams[0] = 0;
        if (zorb5) r.recParams[0] |= 0x08;
        if (mParam == 1)
            r.recParams[0] |= 0x10;
        else if (mParam == 2)
            r.recParams[0] |= 0x20;
        if (ram) {
            r.paramSubindex = 1;
            r.recParams[1] = r.recParams[2] = r.recParams[3] = 0;
        } else {
            r.paramSubindex = 0;
            // The type shares a byte with the high half of the start address: type 2 and start
            // 0xA000 give 0xA2.
            r.recParams[1] = static_cast<uint8_t>(flashType + (flashStart >> 8));
            r.recParams[2] = static_cast<uint8_t>(firstSector);
            r.recParams[3] = static_cast<uint8_t>(lastSector);
        }
    }
    fwl::GetConsole().Print("\r\nConnectRequest ....");
    fwl::ConnectPending = true;
    r.timer.Start(fwl::TransferTimeout);

    do {
        switch (r.step) {
        case 0: r.step = 18; break;
        case 18: error = r.StartRequest(this, rParam, 20); break;
        case 19: NextStepWhenFinished(&error, "\r\nDevice connected ...."); break;
        case 20: {  // take the next chunk of the image
            // The index moves on only once the previous chunk is used up; step 3 multiplies it by
            // the chunk size to get the block's address.
            if (r.chunkConsumed) {
                ++r.chunkIndex;
                r.chunkConsumed = false;
            }
            // 0xFFFF means that no byte other than 0xFF has been found yet.
            r.blockStart = 0xFFFF;
            const size_t got = static_cast<size_t>(std::min<uint64_t>(kChunkSize, r.remaining));
            // An empty vector may return a null pointer, which memcpy must not be given even for
            // zero bytes.
            if (got != 0) std::memcpy(r.chunk, r.image.data() + r.imagePosition, got);
            r.imagePosition += got;
            r.readCount = static_cast<uint32_t>(got);
            r.remaining -= r.readCount;
            r.endOfFile = r.remaining == 0;
            if (r.wholeChunk) {
                if (r.endOfFile) r.lastBlock = true;
                r.blockStart = 0;
                r.blockEnd = static_cast<uint16_t>(r.readCount);
                r.chunkConsumed = true;
                r.step = 1;
            } else {
                r.scanIndex = 0;
                r.step = 21;
            }
            break;
        }
        case 21: {  // search the chunk for the next block; runs of 256 or more 0xFF split blocks
            r.runCount = 0;
            bool complete = false;
            while (r.scanIndex < r.readCount && !complete) {
                if (r.chunk[r.scanIndex] == 0xFF) {
                    ++r.runCount;
                    ++r.scanIndex;
                    continue;
                }
                if (r.blockStart == 0xFFFF) r.blockStart = r.scanIndex;
                // Example: data at 0 to 99, 0xFF from 100 to 399, data at 400. At 400 the run is
                // 300 long, so the block ends at 400 - 300 = 100 and scanIndex stays at 400 for
                // the next one. Leading 0xFF bytes cause no split, because blockStart has just
                // been set to scanIndex.
                if (r.runCount >= 256 && r.blockStart < r.scanIndex - r.runCount) {
                    r.blockEnd = static_cast<uint16_t>(r.scanIndex - r.runCount);
                    complete = true;
                } else {
                    r.runCount = 0;
                    ++r.scanIndex;
                }
            }
            if (complete) {
                r.step = 1;
                break;
            }
            // The chunk is exhausted; 0xFF bytes at its end are left out of the block, however
            // few.
            r.blockEnd = static_cast<uint16_t>(r.readCount - r.runCount);
            r.chunkConsumed = true;
            if (r.endOfFile) {
                r.lastBlock = true;
                // The run needs a last block to carry the final stay-or-leave flag, so a closing
                // chunk of nothing but 0xFF sends one byte. Elsewhere such a chunk is skipped.
                if (r.blockStart == 0xFFFF) {
                    r.blockStart = 0;
                    r.blockEnd = 1;
                }
                r.step = 1;
            } else {
                r.step = r.blockStart != 0xFFFF ? 1 : 20;
            }
            break;
        }
        case 1:
            r.chunkPosition = r.blockStart;
            // Bit 0x40 is set for the blocks before the last, so the device stays in the loader
            // between them; the last one follows the caller's choice.
            if (r.lastBlock) {
                r.recParams[0] = static_cast<uint8_t>((r.recParams[0] & ~0x40) | (r.stayInLoader ? 0x40 : 0));
            } else {
                r.recParams[0] |= 0x40;
            }
            // After the first block the sector range becomes 3 to 2, which is empty, in place of
            // the caller's sectors.
            if (!r.firstBlock) {
                r.recParams[2] = 3;
                r.recParams[3] = 2;
            }
            error = r.StartObject(this, 0x30F4, r.paramSubindex, 4, r.recParams, 0);
            break;
        case 2: NextStepWhenFinished(&error, ".. Device Connected\r\n"); break;
        case 3: {
            uint32_t linear = uint32_t(r.segment) * 16 + r.offset + r.chunkIndex * uint32_t(kChunkSize) + r.blockStart;
            // The linear address is split three ways. 0x123456 adds 1 to the slot, gives segment
            // 0x2345 from the low 20 bits, and leaves offset 6.
            uint16_t slot = static_cast<uint16_t>(r.mbSlot + (linear >> 20));
            PutU32(r.recLength, uint32_t(r.blockEnd - r.blockStart));
            r.recAddress[0] = static_cast<uint8_t>(linear & 0xF);
            r.recAddress[1] = 0;
            uint16_t seg = static_cast<uint16_t>((linear & 0xFFFFF) >> 4);
            r.recAddress[2] = static_cast<uint8_t>(seg);
            r.recAddress[3] = static_cast<uint8_t>(seg >> 8);
            if (slot != 0) {
                PutU32(r.recSlot, slot);
                error = r.StartObject(this, 0x30FB, 0, 4, r.recSlot, 0);
            } else {
                // Slot 0 is not sent: the run goes straight to the length, passing over the wait
                // in step 4.
                r.step = 5;
            }
            break;
        }
        case 4:
        case 6:
        case 8: NextStepWhenFinished(&error); break;
        case 5: error = r.StartObject(this, 0x30F5, 0, 4, r.recLength, 0); break;
        case 7: error = r.StartObject(this, 0x30F6, 0, 4, r.recAddress, 0); break;
        case 9: error = r.StartData(this, 0x30F7); break;
        case 10:
            if (r.PollDomain(&error, &r.lastCount)) r.step = 24;
            break;
        case 24: r.step = r.lastBlock ? 30 : 25; break;
        case 25:
            // The next block begins at the byte that ended the gap. If the chunk is used up
            // instead, step 20 resets blockStart.
            r.blockStart = r.scanIndex;
            r.firstBlock = false;
            r.step = r.chunkConsumed ? 20 : 21;
            break;
        default: error = static_cast<short>(SNDHEX_ERR_STEP); break;
        }
        error = r.EndPass(error, true, blocking);
    } while (blocking && error == 0 && r.step < 30);

    if (error != 0) r.sdo->Reset();
    // No error and not finished: the run stays open for the next call. Otherwise it is closed,
    // after success and failure alike.
    if (error == 0 && r.step < 30) return 0;
    r.EndSequence();
    return error;
}
