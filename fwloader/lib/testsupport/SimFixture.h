// Test support: a C_SndHex talking to the simulated boot loader over a direct frame channel,
// in the 8-byte form (CAN) or the large form (fast serial link).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "BootLoaderServer.h"
#include "Fwldrdll.h"
#include "DirectChannel.h"
#include "SndHexRun.h"
#include "TestEnv.h"

namespace fwltest {

// One test parameter set: protocol, driver and fast shape the download object, while large and
// blockSize shape the simulated boot loader. Both halves of a row must describe the same framing,
// since SetUp hands them to the two ends separately.
struct FrameForm {
    const char* name;
    T_PROTOCOL protocol;
    T_DRV_INIT driver;
    unsigned char fast;
    bool large;
    uint16_t blockSize;
};

inline const FrameForm kEightByteForm{"EightByte", PROT_CANOPEN, DRV_CAN_PEAK, 0, false, 7};
inline const FrameForm kLargeForm{"Large", PROT_V24, DRV_V24, 1, true, 1024};

inline std::string FormName(const ::testing::TestParamInfo<FrameForm>& info) { return info.param.name; }

class SimTransfer : public ::testing::TestWithParam<FrameForm> {
protected:
    void SetUp() override
    {
        // Options are complete before the server is built from them, and the channel is in place
        // before the download object is made.
        qzsim::BootLoaderServer::Options o;
        o.largeForm = GetParam().large;
        o.blockSize = GetParam().blockSize;
        server = std::make_shared<qzsim::BootLoaderServer>(o);
        UseDirectChannel(server);
        // No real driver is opened here, so the static flag is set by hand to the driver this
        // frame form stands for.
        C_SndHex::DrvInitializedF = GetParam().driver;
        sndHex = std::make_unique<C_SndHex>(GetParam().protocol, 0, GetParam().fast);
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the download object goes while its channel is still installed.
        // The driver flag is static and would otherwise carry over into the next test.
        sndHex.reset();
        RestoreChannels();
        C_SndHex::DrvInitializedF = DRV_NONE;
    }

    short Hex(const std::string& file, int ram = 0, int stay = 0, unsigned long rParam = 0, int fileOffset = -1,
              unsigned long byteCount = 0, unsigned short mbSlot = 0)
    {
        return sndHex->HexDownload(nullptr, nullptr, 1, file.c_str(), 0x8000, 2, 0, 15, mbSlot, ram, stay, 0, rParam,
                                   fileOffset, byteCount, 1);
    }
    // The parameter order differs from BinDownload's: mbSlot and rParam come last here so that
    // tests can leave them out.
    short Bin(const std::string& file, unsigned short segment = 0, unsigned short offset = 0, int ram = 0, int stay = 0,
              int fileOffset = -1, unsigned long byteCount = 0, unsigned short mbSlot = 0, unsigned long rParam = 0)
    {
        return sndHex->BinDownload(nullptr, nullptr, 1, file.c_str(), 0x8000, 2, 0, 15, mbSlot, segment, offset, ram, 0,
                                   stay, 0, rParam, fileOffset, byteCount, 1);
    }
    // Here stay defaults to 1, while Hex and Bin default it to 0.
    short Upload(const std::string& file, unsigned short segment, unsigned short offset, unsigned long count,
                 int stay = 1, unsigned short mbSlot = 0)
    {
        return sndHex->BinUpload(nullptr, nullptr, 1, file.c_str(), mbSlot, segment, offset, count, 0, stay, 0, 0, 1);
    }
    // The objects the boot loader took, in order.
    std::vector<uint16_t> Objects() const
    {
        std::vector<uint16_t> out;
        for (const auto& w : server->writes) out.push_back(w.index);
        return out;
    }

    // Declared first, so it is built before the console, folder, server and download object and
    // destroyed after them.
    AutoClock clock;
    RecordingConsole console;
    TempDir dir;
    std::shared_ptr<qzsim::BootLoaderServer> server;
    std::unique_ptr<C_SndHex> sndHex;
};

}  // namespace fwltest
