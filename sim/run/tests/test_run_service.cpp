// The simulated device's run service, spoken to with raw messages.
#include <gtest/gtest.h>

#include "DeviceModel.h"
#include "run/RunService.h"
#include "tests/RawMessages.h"

using namespace qzsim;
using qzsim::test::Ask;

namespace {

// Defaults give a start of a carried record without cluster flags; mode 1 stays clear of modes 2
// and 3, which would end OK without measuring. Designated initializers must name the fields in
// this order.
struct Rec {
    uint8_t sub = 1;
    uint16_t function = 0xFFFF;
    uint8_t mode = 1;
    uint8_t flags = 0;
    int32_t objectAngle = 0;
    uint16_t tolerance = 0;
};

// Lays out the fields low byte first at the offsets DirectCommand reads. The vector is filled at
// 55 bytes and cut afterwards, so a shorter length yields a truncated message, as the
// malformed-command test needs.
std::vector<uint8_t> Payload(const Rec& r, size_t length = 55)
{
    std::vector<uint8_t> p(55, 0);
    p[0] = r.sub;
    p[1] = uint8_t(r.function);
    p[2] = uint8_t(r.function >> 8);
    p[16] = r.mode;
    p[20] = r.flags;
    // Going through uint32_t keeps the sign bits: -400 becomes 70 FE FF FF.
    for (int i = 0; i < 4; ++i) p[23 + i] = uint8_t(uint32_t(r.objectAngle) >> (8 * i));
    p[29] = uint8_t(r.tolerance);
    p[30] = uint8_t(r.tolerance >> 8);
    p.resize(length);
    return p;
}

// Status offsets count from byte 4 of the message, so offset 34 is read at bytes 38 to 41. The
// length is not checked: pass only a full status answer.
int32_t I32(const std::vector<uint8_t>& msg, size_t statusOffset)
{
    const uint8_t* b = msg.data() + 4 + statusOffset;
    return int32_t(uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24));
}
uint16_t U16(const std::vector<uint8_t>& msg, size_t statusOffset)
{
    return uint16_t(msg[4 + statusOffset] | (msg[5 + statusOffset] << 8));
}
uint8_t State(const std::vector<uint8_t>& msg) { return msg[4]; }

constexpr uint8_t kScanning = 0x02, kOk = 0x08, kKo = 0x10;

// Each test gets a new model, so the latch, counters, scanner position and log start fresh; within
// a test they carry over from one loop pass to the next.
class SimRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        m.Locked([&](DeviceModel& d) { run = d.Extension<RunService>(); });
        ASSERT_NE(run, nullptr);
    }
    std::vector<uint8_t> Send(const Rec& r) { return Ask(m, 0x02, Payload(r)); }
    std::vector<uint8_t> Poll() { return Ask(m, 0x21, {}); }
    // Polls until the scan has ended; the status of that answer.
    std::vector<uint8_t> Result()
    {
        // The limit turns an endless scan into a failure; it suits a pollsUntilResult of up to 19,
        // as the result comes one poll later. If nothing scans, the first poll returns, so this
        // alone does not prove that a run began.
        for (int i = 0; i < 20; ++i) {
            auto s = Poll();
            if (!(State(s) & kScanning)) return s;
        }
        ADD_FAILURE() << "the scan never ended";
        return Poll();
    }

    DeviceModel m;
    RunService* run = nullptr;
};

TEST_F(SimRun, TeachScansForTheSetPollsThenReportsTheAngleOrKo)
{
    for (bool tool : {true, false}) {
        SCOPED_TRACE(tool);
        m.Locked([&](DeviceModel&) {
            run->toolAngle() = -1234;
            run->toolPresent() = tool;
            run->pollsUntilResult() = 2;
        });
        const auto ack = Send({.sub = 2});
        EXPECT_EQ(ack[2], 0x02);
        EXPECT_EQ(ack[4], 2);
        // The countdown goes from 2 to 1 to 0 over these polls, and the third poll finishes the
        // run.
        for (int i = 0; i < 2; ++i) EXPECT_EQ(State(Poll()) & (kScanning | kOk | kKo), kScanning) << i;
        const auto done = Poll();
        EXPECT_EQ(State(done) & (kScanning | kOk | kKo), tool ? kOk : kKo);
        // A KO without a tool leaves the earlier ObjectValue in place, so the angle is checked
        // only with one.
        if (tool) {
            EXPECT_EQ(I32(done, 34), -1234);
        }
        EXPECT_EQ(State(Poll()) & (kOk | kKo), tool ? kOk : kKo) << "the result stays";
    }
}

TEST_F(SimRun, StartIsOkOnlyWithinTheTolerance)
{
    struct Case {
        int32_t tool;
        int32_t object;
        uint16_t tol;
        bool present;
        uint8_t want;
    };
    // The pairs sit on and just past each edge: 9000 against 8700 differs by 300 and passes,
    // against 8699 by 301 and fails. The last case matches exactly but has no tool. These are
    // carried records, so no KO is latched into the next case.
    const Case cases[] = {
        {9000, 9000, 0, true, kOk},    {9000, 8700, 300, true, kOk}, {9000, 9300, 300, true, kOk},
        {9000, 8699, 300, true, kKo},  {9000, 9301, 300, true, kKo}, {-500, -400, 100, true, kOk},
        {9000, 9000, 300, false, kKo},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tool << " " << c.object << " " << c.tol << " " << c.present);
        m.Locked([&](DeviceModel&) {
            run->toolAngle() = c.tool;
            run->toolPresent() = c.present;
        });
        Send({.sub = 1, .objectAngle = c.object, .tolerance = c.tol});
        EXPECT_EQ(State(Result()) & (kOk | kKo), c.want);
    }
}

TEST_F(SimRun, GoPositionAndGoBackMoveTheScanner)
{
    // With no tool a measuring run would end KO, so an OK shows that these modes do not measure.
    m.Locked([&](DeviceModel&) { run->toolPresent() = false; });
    Send({.sub = 1, .mode = 2, .objectAngle = 4500});
    auto s = Result();
    EXPECT_EQ(State(s) & (kOk | kKo | 0x01), kOk);
    EXPECT_EQ(I32(s, 2), 4500);
    Send({.sub = 1, .mode = 3});
    s = Result();
    EXPECT_EQ(State(s) & (kOk | kKo | 0x01), kOk | 0x01);
    EXPECT_EQ(I32(s, 2), 0);
}

TEST_F(SimRun, StoredFunctionRunReportsItsMeasurementCounterAndTrace)
{
    m.Locked([&](DeviceModel&) { run->toolAngle() = 7000; });
    const uint16_t toggleBefore = U16(Poll(), 38) & 0x40;
    for (int32_t n = 1; n <= 2; ++n) {
        Send({.sub = 1, .function = 17, .objectAngle = 7000, .tolerance = 10});
        // The default of one poll until the result leaves this first poll inside the run; Result
        // then fetches the finished one.
        EXPECT_EQ(U16(Poll(), 12), 17) << "running";
        const auto s = Result();
        EXPECT_EQ(State(s) & kOk, kOk);
        EXPECT_EQ(U16(s, 12), 0xFFFF);
        EXPECT_EQ(U16(s, 14), 17);
        EXPECT_EQ(I32(s, 16), 7000);
        EXPECT_EQ(I32(s, 20), n);
        EXPECT_EQ(U16(s, 46), 17);
        EXPECT_EQ(s[4 + 48], State(s));
        EXPECT_EQ(U16(s, 38) & 0x40, (n % 2) ? (toggleBefore ^ 0x40) : toggleBefore);
    }
}

TEST_F(SimRun, KoOfAStoredFunctionIsLatchedUntilTheReset)
{
    m.Locked([&](DeviceModel&) { run->toolPresent() = false; });
    Send({.sub = 1, .function = 3});
    EXPECT_EQ(State(Result()) & kKo, kKo);
    m.Locked([&](DeviceModel&) { run->toolPresent() = true; });
    // 9000 is the default tool angle, so this run would be OK by itself and the KO seen can only
    // be the latched one.
    Send({.sub = 1, .function = 3, .objectAngle = 9000, .tolerance = 5});
    EXPECT_EQ(State(Poll()) & kKo, kKo) << "a new start keeps a latched KO";
    EXPECT_EQ(State(Result()) & kKo, kKo);
    Send({.sub = 6});
    EXPECT_EQ(State(Poll()) & (kOk | kKo), 0);

    // A carried record's KO is not latched: the next command clears it.
    m.Locked([&](DeviceModel&) { run->toolPresent() = false; });
    Send({.sub = 2});
    EXPECT_EQ(State(Result()) & kKo, kKo);
    EXPECT_FALSE(run->koLatched());
    Send({.sub = 2});
    EXPECT_EQ(State(Poll()) & kKo, 0);
}

TEST_F(SimRun, ClusterRunsAfterLWithAnglesRoutedByItsOpener)
{
    struct Case {
        uint8_t opener;
        int32_t at42;
        int32_t at34;
    };
    for (const Case c : {Case{0x02, 1111, 2222}, Case{0x0E, 2222, 1111}}) {
        SCOPED_TRACE(int(c.opener));
        m.Locked([&](DeviceModel&) {
            run->rAngle() = 1111;
            run->lAngle() = 2222;
        });
        // A teach compares no angles, so the zero object angles and tolerances in these records
        // still end OK.
        Send({.sub = 2, .flags = c.opener});
        EXPECT_EQ(State(Poll()) & kScanning, 0) << "the opener alone does not run";
        Send({.sub = 2, .flags = 0x06});
        EXPECT_EQ(State(Poll()) & kScanning, 0);
        Send({.sub = 2, .flags = 0x0A | 0x10});  // the first-cluster mark does not matter
        EXPECT_EQ(State(Poll()) & kScanning, kScanning);
        const auto s = Result();
        EXPECT_EQ(State(s) & (kOk | kKo), kOk);
        EXPECT_EQ(I32(s, 42), c.at42);
        EXPECT_EQ(I32(s, 34), c.at34);
    }
}

TEST_F(SimRun, ClusterStartChecksBothTolerances)
{
    m.Locked([&](DeviceModel&) {
        run->rAngle() = 1000;
        run->lAngle() = 2000;
    });
    for (int32_t lObject : {2000, 2500}) {
        // The opener supplies the function number, 8, reported at offset 14; its own angle and
        // tolerance are not compared. L measures 2000, which fits the first object angle but is
        // 500 off the second, against a tolerance of 50.
        Send({.sub = 1, .function = 8, .flags = 0x02});
        Send({.sub = 1, .function = 9, .flags = 0x06, .objectAngle = 1000, .tolerance = 50});
        Send({.sub = 1, .function = 10, .flags = 0x0A, .objectAngle = lObject, .tolerance = 50});
        const auto s = Result();
        EXPECT_EQ(State(s) & (kOk | kKo), lObject == 2000 ? kOk : kKo) << lObject;
        EXPECT_EQ(U16(s, 14), 8);
        Send({.sub = 6});
    }
}

TEST_F(SimRun, LoneClusterMembersRunAlone)
{
    m.Locked([&](DeviceModel&) { run->toolAngle() = 3333; });
    for (uint8_t flags : {uint8_t(0x06), uint8_t(0x0A)}) {
        // No cluster is open, so R and L each take the single-run path and report toolAngle.
        Send({.sub = 2, .flags = flags});
        const auto s = Result();
        EXPECT_EQ(State(s) & kOk, kOk) << int(flags);
        EXPECT_EQ(I32(s, 34), 3333);
    }
    // An opener followed by a plain record: the plain record runs, the cluster is dropped.
    Send({.sub = 2, .flags = 0x02});
    Send({.sub = 2, .flags = 0x00});
    EXPECT_EQ(State(Poll()) & kScanning, kScanning);
    Result();
    Send({.sub = 2, .flags = 0x0A});
    EXPECT_EQ(State(Result()) & kOk, kOk) << "L after the dropped cluster runs alone";
}

TEST_F(SimRun, StopEndsARunWithoutResult)
{
    m.Locked([&](DeviceModel&) { run->pollsUntilResult() = 3; });
    Send({.sub = 2});
    EXPECT_EQ(State(Poll()) & kScanning, kScanning);
    Send({.sub = 7});
    // One poll brought the countdown from 3 to 2, so a run still alive would report at the third
    // of these; five polls go past that.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(State(Poll()) & (kScanning | kOk | kKo), 0) << i;
    EXPECT_FALSE(run->running());
}

TEST_F(SimRun, StepMovesAtEachPollUntilTheStepStop)
{
    Send({.sub = 3, .function = 20});  // byte 1 = speed 20: 2 degrees a move
    // The command itself moves 200 at once and this poll another 200.
    EXPECT_EQ(I32(Poll(), 2), 400);
    EXPECT_EQ(I32(Poll(), 30), 600);
    Send({.sub = 5});
    EXPECT_EQ(I32(Poll(), 2), 600);
    // Speed 10 downwards goes from 600 to 500 at once, then to 400 at the poll.
    Send({.sub = 4, .function = 10});
    EXPECT_EQ(I32(Poll(), 2), 400);
    Send({.sub = 7});
    EXPECT_EQ(I32(Poll(), 2), 400) << "a stop ends a step too";
}

TEST_F(SimRun, MalformedAndRefusedCommands)
{
    // One byte short of 55. An error answer has 0x80 set in the command byte, giving 0x82, and the
    // code in byte 4.
    const auto shortStart = Ask(m, 0x02, Payload({.sub = 1}, 54));
    EXPECT_EQ(shortStart[2], 0x82);
    EXPECT_EQ(shortStart[4], kErrBadRequest);
    EXPECT_EQ(State(Poll()) & kScanning, 0);

    Fault f;
    f.kind = FaultKind::ErrorAnswer;
    f.command = 0x02;
    f.objectId = 2;
    f.code = 12;
    m.AddFault(f);
    const auto refused = Send({.sub = 2});
    EXPECT_EQ(refused[2], 0x82);
    EXPECT_EQ(refused[4], 12);
    EXPECT_EQ(State(Poll()) & kScanning, 0);
    EXPECT_EQ(Send({.sub = 1})[2], 0x02) << "other sub-commands pass";

    m.Locked([&](DeviceModel&) {
        // Neither the short start nor the refused teach was taken, so the last start is the only
        // entry. A failed ASSERT leaves just this lambda, which is enough to keep the index below
        // off an empty vector.
        ASSERT_EQ(run->received().size(), 1u) << "only taken commands are logged";
        EXPECT_EQ(run->received()[0][0], 1);
    });
}

TEST_F(SimRun, SurroundingsShowInTheStatus)
{
    run->SetClusterTeachAllowed(true);
    run->SetIoModule(false);
    run->SetInputs(0x2005);
    run->SetOutputs(0x0A);
    run->SetDipSwitches(0x81);
    run->SetHexSwitches(0x3C5);
    auto s = Poll();
    // The mask 0x14 covers both module bits; setting them opposite and then swapping them shows
    // that neither setter disturbs the other's bit.
    EXPECT_EQ(U16(s, 38) & 0x14, 0x04);
    EXPECT_EQ(U16(s, 24), 0x2005);
    EXPECT_EQ(s[4 + 26], 0x0A);
    EXPECT_EQ(s[4 + 27], 0x81);
    EXPECT_EQ(U16(s, 28), 0x3C5);
    run->SetClusterTeachAllowed(false);
    run->SetIoModule(true);
    EXPECT_EQ(U16(Poll(), 38) & 0x14, 0x10);
}

}  // namespace
