// Every fault of the boot loader ends its run with its code.
#include <gtest/gtest.h>

#include "../testsupport/SimFixture.h"

namespace fwltest {
namespace {

using qzsim::BootFault;
using Faults = SimTransfer;

TEST_P(Faults, EachInjectedFaultEndsInItsCode)
{
    const std::string hex = dir.File("fw.hex");
    WriteText(hex, ":0400100012345678D8\n:00000001FF\n");
    const std::string bin = dir.File("fw.bin");
    WriteFile(bin, RandomBytes(3000, 5));
    const std::string up = dir.File("up.bin");
    // What the upload reads differs from segment to segment: an answer with the toggle left
    // alone is then no exact repeat of the answer before, which the client would take for a frame
    // the bus delivered twice.
    const std::vector<uint8_t> stored = RandomBytes(2000, 6);
    server->flash.Write(0, stored.data(), stored.size());
    struct Case {
        const char* what;
        qzsim::BootFaultPlan fault;
        int run;  // 0 HEX, 1 BIN, 2 upload
        short code;
    } cases[] = {
        {"silent device", {BootFault::Silence, 0x30F0, 0, 0, 0}, 0, 0x1003},
        {"silent in the data", {BootFault::Silence, 0x30F7, 3, 0, 0}, 1, 0x1003},
        {"silent upload", {BootFault::Silence, 0x30F9, 1, 0, 0}, 2, 0x1003},
        {"abort reason 13", {BootFault::Abort, 0x30F7, 2, 13, 0}, 1, 0x202D},
        {"abort reason 1", {BootFault::Abort, 0x30F1, 0, 1, 0}, 0, 0x2021},
        {"refused parameters", {BootFault::RefuseStatus, 0x30F0, 0, 0, 0x12}, 0, 0x2007},
        {"refused domain", {BootFault::RefuseStatus, 0x30F7, 0, 0, 0x12}, 1, 0x2006},
        {"wrong toggle", {BootFault::WrongToggle, 0x30F9, 2, 0, 0}, 2, 0x2006},
    };
    for (const Case& tc : cases) {
        server->SetFault(tc.fault);
        server->SetApplicationRunning(false);
        short code = tc.run == 0 ? Hex(hex) : tc.run == 1 ? Bin(bin) : Upload(up, 0, 0, 2000);
        EXPECT_EQ(code, tc.code) << tc.what;
        EXPECT_FALSE(sndHex->SequenceRunning()) << tc.what;
        // The object is ready for the next run.
        server->SetFault({});
        server->SetApplicationRunning(false);
        EXPECT_EQ(Hex(hex, 0, 1), 0) << tc.what;
    }
}

TEST_P(Faults, NoTimeOutWaitsUntilAKeyIsPressed)
{
    sndHex = std::make_unique<C_SndHex>(GetParam().protocol, 1, GetParam().fast);
    EXPECT_EQ(fwl::TransferTimeout, 0u);
    const std::string hex = dir.File("fw.hex");
    WriteText(hex, ":00000001FF\n");
    server->SetFault({BootFault::Silence, 0, 0, 0, 0});
    console.keys = {'x'};
    EXPECT_EQ(Hex(hex), static_cast<short>(0x1003));
    EXPECT_TRUE(console.keys.empty());
}

TEST_P(Faults, StepModeRunsOneStepPerCall)
{
    const std::string hex = dir.File("fw.hex");
    WriteText(hex, ":0400100012345678D8\n:00000001FF\n");
    int calls = 0;
    do {
        ASSERT_EQ(sndHex->HexDownload(nullptr, nullptr, 1, hex.c_str(), 0, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0), 0);
        // Another sequence cannot start while this one runs.
        if (sndHex->SequenceRunning()) {
            EXPECT_EQ(sndHex->BinUpload(nullptr, nullptr, 1, dir.File("x").c_str(), 0, 0, 0, 1, 0, 1, 0, 0, 1),
                      static_cast<short>(0x200B));
        }
        ++calls;
    } while (sndHex->SequenceRunning() && calls < 1000);
    EXPECT_FALSE(sndHex->SequenceRunning());
    EXPECT_GT(calls, 5);
    EXPECT_EQ(server->flash.Read(0x10, 4), (std::vector<uint8_t>{0x12, 0x34, 0x56, 0x78}));
}

TEST_P(Faults, ObjectWithoutClientRunsNothing)
{
    C_SndHex::DrvInitializedF = DRV_NONE;
    C_SndHex orphan(GetParam().protocol, 0, GetParam().fast);
    short error = 0;
    unsigned long count = 0;
    EXPECT_EQ(orphan.StatusBusy(&error, &count), 0);
    EXPECT_EQ(orphan.HexDownload(nullptr, nullptr, 1, "x", 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, 0, 1),
              static_cast<short>(0x8002));
}

// The device may take long to answer the start of a data domain (it erases its flash first):
// that one wait may last 90 s. Once it has answered, every further wait of the domain has the
// normal 12 s, counted from the last answer, and so has every later run of the object.
TEST_P(Faults, OnlyTheStartOfTheDataWaitsLong)
{
    const std::string hex = dir.File("fw.hex");
    WriteText(hex, ":0400100012345678D8\n:0400200012345678C8\n:00000001FF\n");
    const std::string bin = dir.File("fw.bin");
    WriteFile(bin, RandomBytes(3000, 7));
    // Notes the clock at every piece the client asks for: the device has just answered.
    struct PieceClock : C_VT_Xld {
        explicit PieceClock(AutoClock& c) : clock(c) {}
        short CallBack(unsigned char*, unsigned short*, int*, unsigned long) override
        {
            lastPieceAt = clock.now();
            return 0;
        }
        AutoClock& clock;
        uint64_t lastPieceAt = 0;
    };
    struct Case {
        const char* what;
        bool bin;
        uint16_t index;
        unsigned answered;  // frames of the domain that the device answers before it falls silent
        uint64_t waitMs;    // from the last answer (or the start of the run) to the time-out
    } cases[] = {
        {"HEX, no answer to the start", false, 0x30F1, 0, 90000},
        {"HEX, silent at the first piece", false, 0x30F1, 1, 12000},
        {"HEX, silent at the second piece", false, 0x30F1, 2, 12000},
        {"BIN, no answer to the start", true, 0x30F7, 0, 90000},
        {"BIN, silent at the first piece", true, 0x30F7, 1, 12000},
        {"BIN, silent at a later piece", true, 0x30F7, 3, 12000},
    };
    for (const Case& tc : cases) {
        sndHex = std::make_unique<C_SndHex>(GetParam().protocol, 0, GetParam().fast);
        server->SetFault({BootFault::Silence, tc.index, tc.answered, 0, 0});
        server->SetApplicationRunning(false);
        PieceClock owner(clock);
        const uint64_t start = clock.now();
        const short code =
            tc.bin ? sndHex->BinDownload(&owner, nullptr, 1, bin.c_str(), 0x8000, 2, 0, 15, 0, 0, 0, 0, 0, 0, 0, 0, -1,
                                         0, 1)
                   : sndHex->HexDownload(&owner, nullptr, 1, hex.c_str(), 0x8000, 2, 0, 15, 0, 0, 0, 0, 0, -1, 0, 1);
        const uint64_t waited = clock.now() - (owner.lastPieceAt ? owner.lastPieceAt : start);
        EXPECT_EQ(code, static_cast<short>(0x1003)) << tc.what;
        EXPECT_EQ(owner.lastPieceAt != 0, tc.answered != 0) << tc.what;
        EXPECT_GE(waited, tc.waitMs) << tc.what;
        EXPECT_LT(waited, tc.waitMs + 1000) << tc.what;

        // A silent device in the next run of the object is given up after the normal time.
        server->SetFault({BootFault::Silence, 0, 0, 0, 0});
        server->SetApplicationRunning(false);
        const uint64_t next = clock.now();
        EXPECT_EQ(Upload(dir.File("up.bin"), 0, 0, 16), static_cast<short>(0x1003)) << tc.what;
        EXPECT_LT(clock.now() - next, 13000u) << tc.what;
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, Faults, ::testing::Values(kEightByteForm, kLargeForm), FormName);

}  // namespace
}  // namespace fwltest

namespace fwltest {
namespace {

// On Ethernet a time-out asks whether to repeat the last frame.
class EthernetRetry : public SimTransfer {};

TEST_P(EthernetRetry, RetryPromptRepeatsOrEnds)
{
    const std::string hex = dir.File("fw.hex");
    WriteText(hex, ":00000001FF\n");
    server->SetFault({qzsim::BootFault::Silence, 0x30F0, 0, 0, 0});
    console.keysWaiting = false;  // keys are read by the prompt only
    console.keys = {'j', 'n'};
    EXPECT_EQ(Hex(hex), static_cast<short>(0x1003));
    EXPECT_EQ(console.output.find("\r\nTimeout!!! Retry(j/n)?j"), console.output.find("\r\nTimeout!!! Retry(j/n)?"));
    EXPECT_NE(console.output.find("\r\nTimeout!!! Retry(j/n)?n"), std::string::npos);
    EXPECT_TRUE(console.keys.empty());
}

const FrameForm kEthernetForm{"Ethernet", PROT_ETHERNET, DRV_ETHERNET, 0, true, 1024};
INSTANTIATE_TEST_SUITE_P(Forms, EthernetRetry, ::testing::Values(kEthernetForm), FormName);

// The owner object sees every converted record with its length as progress.
struct RecordingOwner : C_VT_Xld {
    std::vector<std::vector<uint8_t>> pieces;
    short CallBack(unsigned char* data, unsigned short* len, int* last, unsigned long) override
    {
        pieces.emplace_back(data, data + *len);
        lastFlags.push_back(*last);
        return 0;
    }
    std::vector<int> lastFlags;
};

TEST_P(Faults, OwnerReceivesEachRecordAndTheEndFlag)
{
    const std::string hex = dir.File("fw.hex");
    WriteText(hex, ":0400100012345678D8\n:00000001FF\n");
    RecordingOwner owner;
    EXPECT_EQ(sndHex->HexDownload(&owner, nullptr, 1, hex.c_str(), 0, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 1), 0);
    ASSERT_EQ(owner.pieces.size(), 2u);
    EXPECT_EQ(owner.pieces[0], (std::vector<uint8_t>{':', 4, 0x10, 0, 0, 0x12, 0x34, 0x56, 0x78}));
    EXPECT_EQ(owner.lastFlags, (std::vector<int>{0, 1}));
}

}  // namespace
}  // namespace fwltest

namespace fwltest {
namespace {

// In step mode the caller may poll the running transfer in between; an error it sees there is
// still the sequence's result.
TEST_P(Faults, StatusBusyBetweenStepsKeepsTheSequenceError)
{
    const std::string hex = dir.File("fw.hex");
    WriteText(hex, ":0400100012345678D8\n:00000001FF\n");
    server->SetFault({qzsim::BootFault::Abort, 0x30F1, 1, 13, 0});
    short result = 0;
    short seen = 0;
    for (int calls = 0; calls < 1000; ++calls) {
        result = sndHex->HexDownload(nullptr, nullptr, 1, hex.c_str(), 0, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0);
        if (result != 0 || !sndHex->SequenceRunning()) break;
        short error = 0;
        unsigned long count = 0;
        sndHex->StatusBusy(&error, &count);
        if (error) seen = error;
    }
    EXPECT_EQ(seen, static_cast<short>(0x202D));
    EXPECT_EQ(result, static_cast<short>(0x202D));
    EXPECT_FALSE(sndHex->SequenceRunning());
}

}  // namespace
}  // namespace fwltest
