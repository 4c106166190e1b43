/*
 * Reads data from the device into a file as a run of numbered steps kept in the run object. A step
 * that starts an object is followed by one that polls it until it has finished: the connect
 * request, the parameters, an optional slot, the length, the address and last the data itself.
 * With blocking set, one call loops through them; otherwise each call makes one pass, and the
 * caller calls again with the same arguments, since later steps read them from the call that runs
 * them.
 */
#include <cstring>

#include "FwlCore.h"
#include "Fwldrdll.h"
#include "SndHexRun.h"

short C_SndHex::BinUpload(C_VT_Xld* owner, T_PLAIN_CALLBACK callback, short node, const char* file,
                          unsigned short mbSlot, unsigned short segment, unsigned short offset, unsigned long byteCount,
                          int real, int stayInLoader, unsigned short zorb5, unsigned long rParam, int blocking)
{
    SndHexRun& r = *run_;
    if (short refused = r.Refusal(SndHexRun::kUpload)) return refused;
    // A run already under way keeps its step, node and count; only a fresh one starts from zero.
    if (r.kind == SndHexRun::kNone) {
        r.kind = SndHexRun::kUpload;
        r.step = 0;
        r.node = static_cast<uint16_t>(node);
        r.writeFailed = false;
        r.statusError = 0;
        r.lastCount = 0;
    }
    short error = 0;
    fwl::GetConsole().Print("\r\nConnectRequest ....");
    fwl::ConnectPending = true;
    r.timer.Start(fwl::TransferTimeout);

    do {
        switch (r.step) {
        case 0: r.step = 1; break;
        case 1: {
            this->owner = owner;
            this->plainCallback = callback;
            std::string name;
            r.upload = std::make_shared<qzplatform::AtomicFile>();
            if (!fwl::NameWithExtension(file, ".BIN", &name) || !r.upload->Open(name)) {
                // Nothing was started yet, so the run is marked unused here and the ending code
                // below is bypassed; the next call begins afresh.
                r.upload.reset();
                r.kind = SndHexRun::kNone;
                r.step = 0;
                return static_cast<short>(SNDHEX_ERR_FILE_OPEN);
            }
            error = r.StartRequest(this, rParam, 3);
            break;
        }
        case 2: NextStepWhenFinished(&error, ".. Device Connected\r\n"); break;
        case 3:
            r.mode = 3;
            // Bit 0 is set in each case; real and stayInLoader together give 0x01 + 0x08 + 0x40 =
            // 0x49.
            r.recParams[0] = 0x01;
            if (real) r.recParams[0] |= 0x08;
            if (zorb5) r.recParams[0] |= 0x10;
            if (stayInLoader) r.recParams[0] |= 0x40;
            r.recParams[1] = r.recParams[2] = r.recParams[3] = 0;
            error = r.StartObject(this, 0x30F8, 0, 4, r.recParams, 0);
            break;
        case 4: NextStepWhenFinished(&error, "\r\nDevice connected ...."); break;
        case 5:
            if (mbSlot != 0) {
                r.recSlot[0] = static_cast<uint8_t>(mbSlot);
                r.recSlot[1] = static_cast<uint8_t>(mbSlot >> 8);
                error = r.StartObject(this, 0x30FB, 0, 2, r.recSlot, 0);
            } else {
                // Slot 0 sends no slot object, so step 6, which would poll it, is passed over as
                // well.
                r.step = 7;
            }
            break;
        case 6:
        case 8:
        case 10: NextStepWhenFinished(&error); break;
        case 7: {
            uint32_t v = static_cast<uint32_t>(byteCount);
            // Low byte first: a count of 0x12345 goes out as 45 23 01 00.
            for (int i = 0; i < 4; ++i) r.recLength[i] = static_cast<uint8_t>(v >> (8 * i));
            error = r.StartObject(this, 0x30F5, 0, 4, r.recLength, 0);
            break;
        }
        case 9:
            r.recAddress[0] = static_cast<uint8_t>(offset);
            r.recAddress[1] = static_cast<uint8_t>(offset >> 8);
            r.recAddress[2] = static_cast<uint8_t>(segment);
            r.recAddress[3] = static_cast<uint8_t>(segment >> 8);
            error = r.StartObject(this, 0x30F6, 0, 4, r.recAddress, 0);
            break;
        case 11: {
            short result = r.sdo->StartUpload(this, nullptr, r.node, 0x30F9, 0, kDomainBufferSize, r.domain, 3);
            if (result != 0) {
                error = result;
            } else {
                r.timer.Start(fwl::TransferTimeout);
                r.step = 12;
            }
            break;
        }
        case 12:
            if (r.PollDomain(&error, &r.lastCount)) r.step = 13;
            break;
        default: error = static_cast<short>(SNDHEX_ERR_STEP); break;
        }
        error = r.StopOnFault(r.writeFailed, SNDHEX_ERR_FILE_OPEN, error);
        error = r.EndPass(error, false, blocking);
    } while (blocking && error == 0 && r.step <= 12);

    if (error != 0) r.sdo->Reset();
    // Zero is returned here for an unfinished run and below for a completed one; SequenceRunning
    // tells them apart.
    if (error == 0 && r.step <= 12) return 0;
    r.FinishUpload(error == 0 && !r.writeFailed);  // a failed flush or rename fails the run
    r.EndSequence();
    if (error == 0 && r.writeFailed) error = static_cast<short>(SNDHEX_ERR_FILE_OPEN);
    return error;
}
