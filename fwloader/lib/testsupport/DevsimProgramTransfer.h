// Test support: the fixture of a transfer against the boot loader of the simulator program
// qz_devsim, through the driver the test opened on the transport the program serves.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "DevsimProgram.h"
#include "Fwldrdll.h"
#include "SimTransport.h"
#include "TestEnv.h"

namespace fwltest {

class DevsimProgramTransfer : public ::testing::Test {
protected:
    // Downloads `image` as a HEX file (its records from `hexAddress`) to boot loader `node`,
    // uploads it again from `segment` and expects the same bytes back.
    void DownloadAndUploadAgain(T_PROTOCOL protocol, unsigned char fast, unsigned short node,
                                const std::vector<uint8_t>& image, uint32_t hexAddress, unsigned short segment)
    {
        RecordingConsole console;
        C_SndHex sndHex(protocol, 0, fast);
        WriteText(dir.File("fw.hex"), HexText(image, hexAddress));
        EXPECT_EQ(sndHex.HexDownload(nullptr, nullptr, node, dir.File("fw.hex").c_str(), 0x8000, 2, 0, 15, 0, 0, 1, 0,
                                     0, -1, 0, 1),
                  0)
            << console.output;
        EXPECT_EQ(sndHex.BinUpload(nullptr, nullptr, node, dir.File("up").c_str(), 0, segment, 0, image.size(), 0, 1, 0,
                                   0, 1),
                  0)
            << console.output;
        EXPECT_EQ(ReadFile(dir.File("up.BIN")), image);
    }

    TempDir dir;
    DevsimProgram devsim;
};

}  // namespace fwltest
