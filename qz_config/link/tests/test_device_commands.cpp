// Parameters, memory blocks and information blocks.
#include <cstring>

#include "LinkFixture.h"
#include "diag/DiagnosticService.h"
#include "link/DeviceCommands.h"
#include "link/MainLoopState.h"

using qzsim::FaultKind;

// Records what the transfers do to the main window: each switch of timer 1 in order, and how often
// messages were processed. The hooks are set after the base SetUp, so nothing that opening the
// link does is recorded.
class DeviceCommandsTest : public LinkFixture {
protected:
    std::vector<bool> timerStates;
    int processed = 0;
    void SetUp() override
    {
        LinkFixture::SetUp();
        MainWindowHooks.SetTimer1Enabled = [this](bool on) { timerStates.push_back(on); };
        MainWindowHooks.ProcessMessages = [this] { ++processed; };
    }
    // Piece sizes of the memory requests the device received.
    std::vector<int> Pieces(uint8_t command)
    {
        // Byte 5 of a memory request's payload is the size of its piece. The list keeps the order
        // of arrival, so a test can check both the sizes and the number of requests.
        std::vector<int> out;
        for (const auto& m : model->Locked([](qzsim::DeviceModel& d) { return d.receivedMessages(); }))
            if (m.command() == command) out.push_back(m.payload()[5]);
        return out;
    }
};

TEST_F(DeviceCommandsTest, ParametersAreReadAndWrittenAsLittleEndianValues)
{
    // A negative value shows that the sign survives the four bytes: -4200 is 0xFFFFEF98, on the
    // wire 98 EF FF FF.
    model->Locked([](qzsim::DeviceModel& m) { return m.parameters()[130] = -4200; });
    ErrorInfo e{};
    int32_t value = 0;
    ASSERT_EQ(ReadDeviceParameter(130, 4, &value, &e), 1);
    EXPECT_EQ(value, -4200);
    value = 123456;
    ASSERT_EQ(WriteDeviceParameter(130, 4, &value, &e), 1);
    EXPECT_EQ(model->Locked([](qzsim::DeviceModel& m) { return m.parameters()[130]; }), 123456);
}

TEST_F(DeviceCommandsTest, ParameterFailuresReachTheCaller)
{
    ErrorInfo e{};
    // 77 is a marker: the failed reads below must leave the caller's value as it was.
    int32_t value = 77;
    // Unknown parameter: the device's error answer, as the transaction left it.
    EXPECT_EQ(ReadDeviceParameter(999, 4, &value, &e), 0);
    EXPECT_EQ(e.code, qzsim::kErrUnknownObject);
    EXPECT_EQ(e.section, ERR_QZR);
    EXPECT_EQ(e.mode, 1);
    EXPECT_EQ(value, 77);

    // A write refused: the device's code and section, mode 0.
    e = {};
    EXPECT_EQ(WriteDeviceParameter(999, 4, &value, &e), 0);
    EXPECT_EQ(e.code, qzsim::kErrUnknownObject);
    EXPECT_EQ(e.section, ERR_QZR);
    EXPECT_EQ(e.mode, 0);

    // An answer echoing another id.
    model->RegisterHandler(0x23, [](qzsim::DeviceModel&, const qzsim::SimMessage&, qzsim::Reply& reply) {
        // The first two bytes echo the id, low byte first, so this answers for parameter 29 while
        // 28 is asked. The read must fail with an error of the host's own section, and the four
        // value bytes behind the id must not reach the caller.
        const uint8_t p[6] = {29, 0, 1, 2, 3, 4};
        reply.Answer(p, 6);
    });
    e = {};
    EXPECT_EQ(ReadDeviceParameter(28, 4, &value, &e), 0);
    EXPECT_EQ(e.code, 7);
    EXPECT_EQ(e.section, ERR_HOST);
    EXPECT_EQ(value, 77);
}

TEST_F(DeviceCommandsTest, MemoryMovesInPiecesOfAtMost49Bytes)
{
    struct Case {
        uint32_t count;
        std::vector<int> pieces;
    };
    // 128 bytes go as 49 + 49 + 30. A count of 0 still sends one request, with piece size 0.
    const Case cases[] = {{49, {49}}, {50, {49, 1}}, {128, {49, 49, 30}}, {0, {0}}};
    uint32_t address = 100;
    for (const Case& c : cases) {
        // Requests of the earlier cases are dropped, so that Pieces sees this case alone.
        model->Locked([](qzsim::DeviceModel& m) {
            m.receivedMessages().clear();
            return 0;
        });
        // One byte more than asked for, as a guard: it must still be 0xCC after the read.
        std::vector<uint8_t> buffer(c.count + 1, 0xCC);
        ErrorInfo e{};
        timerStates.clear();
        ASSERT_EQ(ReadDeviceMemory(2, buffer.data(), address, c.count, &e), 1) << c.count;
        EXPECT_EQ(Pieces(0x25), c.pieces) << c.count;
        auto area = model->Locked([](qzsim::DeviceModel& m) { return m.memoryArea(2); });
        EXPECT_EQ(0, std::memcmp(buffer.data(), area.data() + address, c.count)) << c.count;
        EXPECT_EQ(buffer[c.count], 0xCC) << "nothing written behind the count";
        // The timer is switched off once before the transfer and on once after it, not once per
        // piece.
        EXPECT_EQ(timerStates, (std::vector<bool>{false, true}));
        // Each case reads on where the last one ended (100, 149, 199, 327), so an address that is
        // not passed on correctly shows in the compare.
        address += c.count;
    }
    EXPECT_GT(processed, 0);
}

TEST_F(DeviceCommandsTest, MemoryWritesLandAndAlwaysStateLength59)
{
    std::vector<uint8_t> data(60);
    // The 60 bytes all differ (0xA0 to 0xDB), so a second piece taken from the wrong offset would
    // not compare equal.
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(0xA0 + i);
    ErrorInfo e{};
    ASSERT_EQ(WriteDeviceMemory(3, data.data(), 1000, 60, &e), 1);
    EXPECT_EQ(Pieces(0x05), (std::vector<int>{49, 11}));
    for (const auto& m : model->Locked([](qzsim::DeviceModel& d) { return d.receivedMessages(); }))
        if (m.command() == 0x05) {
            // The stated length stays 59 even for the second piece, which carries only 11 data
            // bytes; the piece size in byte 5 tells the device how many count.
            EXPECT_EQ(m.payloadLength(), 59);
        }
    auto area = model->Locked([](qzsim::DeviceModel& m) { return m.memoryArea(3); });
    EXPECT_EQ(0, std::memcmp(area.data() + 1000, data.data(), 60));
}

TEST_F(DeviceCommandsTest, AFailedPieceEndsTheTransferAndTheTimerRunsAgain)
{
    qzsim::Fault f = MakeFault(FaultKind::ErrorAnswer, 0x25);
    // The first memory request passes and the second is answered with code 9. Of the five pieces
    // that 200 bytes need, two are therefore requested, and only the first 49 bytes arrive in the
    // buffer.
    f.skip = 1;
    f.code = 9;
    AddFault(f);
    std::vector<uint8_t> buffer(200, 0);
    ErrorInfo e{};
    EXPECT_EQ(ReadDeviceMemory(2, buffer.data(), 0, 200, &e), 0);
    EXPECT_EQ(e.code, 9);
    EXPECT_EQ(Pieces(0x25), (std::vector<int>{49, 49}));
    auto area = model->Locked([](qzsim::DeviceModel& m) { return m.memoryArea(2); });
    EXPECT_EQ(0, std::memcmp(buffer.data(), area.data(), 49));
    // The refused piece leaves its part of the buffer alone.
    EXPECT_EQ(buffer[49], 0);
    EXPECT_EQ(timerStates, (std::vector<bool>{false, true}));

    // Out of the area: the device refuses, the first piece already fails.
    timerStates.clear();
    e = {};
    EXPECT_EQ(ReadDeviceMemory(2, buffer.data(), 48000, 20, &e), 0);
    EXPECT_EQ(timerStates, (std::vector<bool>{false, true}));
}

TEST_F(DeviceCommandsTest, InformationBlocksCopyTheirFixedParts)
{
    ErrorInfo e{};
    uint8_t info[59];
    std::memset(info, 0xEE, sizeof info);
    ASSERT_EQ(ReadInfoBlock(0, info, &e), 1);
    EXPECT_EQ(info[0], 0);  // the echo of the block number
    EXPECT_STREQ(reinterpret_cast<const char*>(info + 17), "QZ Talvo9 standard");
    ASSERT_EQ(ReadInfoBlock(31, info, &e), 1);
    EXPECT_EQ(info[0], 31);
    EXPECT_STREQ(reinterpret_cast<const char*>(info + 1), "qz9-station");

    // The fieldbus blocks as the device holds them (bytes 5 on of the answer).
    uint8_t pb[18], fb[58];
    model->Locked([](qzsim::DeviceModel& d) {
        auto* diag = d.Extension<qzsim::DiagnosticService>();
        // Each marker lands on the last byte of its copy: byte 17 of the 18 in pb, and byte 23 of
        // the produced data at byte 57 of the 58 in fb. A copy that is one byte short fails here.
        diag->profibusBlock()[17] = 0x5A;
        diag->deviceNetProduced()[23] = 0xA5;
        return 0;
    });
    ASSERT_EQ(ReadProfibusBlock(pb, &e), 1);
    EXPECT_EQ(pb[0], 0x00);  // the format byte
    EXPECT_EQ(pb[17], 0x5A);
    ASSERT_EQ(ReadFieldbusStatus(fb, &e), 1);
    EXPECT_EQ(fb[8], 12);  // the MAC id
    EXPECT_EQ(fb[57], 0xA5);

    // The buffer is filled again because the reads before left block 31 in it; otherwise the check
    // for an untouched buffer would prove nothing.
    std::memset(info, 0xEE, sizeof info);
    EXPECT_EQ(ReadInfoBlock(99, info, &e), 0);
    EXPECT_EQ(info[0], 0xEE);  // nothing copied
}
