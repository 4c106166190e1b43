// The HID transport against simulated devices on their sockets.
#include <cstdlib>
#include <cstring>

#include "LinkFixture.h"
#include "link/HidTransport.h"
#include "link/MainLoopState.h"
#include "link/MainLoopStep.h"

using namespace std::chrono_literals;

namespace {

// Several simulated interfaces, each with its own product string.
struct Interfaces {
    // Models are held by pointer, so a model keeps its address while the vector grows. Members are
    // destroyed in reverse order, so the servers go before the models they were built on.
    std::vector<std::unique_ptr<qzsim::DeviceModel>> models;
    std::vector<std::unique_ptr<qzsim::DevsimServer>> servers;
    void Add(std::u16string product)
    {
        auto p = qzsim::MakeProfile("standard");
        p.productString = std::move(product);
        models.push_back(std::make_unique<qzsim::DeviceModel>(p));
        servers.push_back(
            std::make_unique<qzsim::DevsimServer>(*models.back(), qzsim::DevsimServer::DefaultSocketPath()));
        EXPECT_TRUE(servers.back()->Start(nullptr));
    }
    // Joins the socket paths with colons in the order of the Add calls, so paths a and b give
    // "a:b" and a lone path gets no colon. The tests rely on that order when they index the device
    // table.
    std::string Env() const
    {
        std::string env;
        for (const auto& s : servers) env += (env.empty() ? "" : ":") + s->path();
        return env;
    }
    // The body runs before the members are destroyed, so the transport lets go of its device while
    // the servers still exist. The connection flag and the environment variable are process-wide
    // and would otherwise leak into the next test.
    ~Interfaces()
    {
        HidClose();
        HidConnected = 0;
        ::unsetenv("QZ_DEVSIM");
    }
};

}  // namespace

TEST(HidTransportSearch, OnlyTheExactProductStringsAreAcceptedFirstInOrderWins)
{
    Interfaces in;
    in.Add(u"QZ Talvo 9 ");  // trailing blank
    in.Add(u"qz talvo 9");   // other case
    in.Add(u"Other device");
    in.Add(u"QZ-Talvo 9");
    in.Add(u"QZ Talvo 9");
    ::setenv("QZ_DEVSIM", in.Env().c_str(), 1);
    // Starts at -1 so that the check for 0 proves the call wrote the value.
    int error = -1;
    ASSERT_EQ(HidFindAndOpen(&error), 1);
    EXPECT_EQ(error, 0);
    // All five interfaces are listed, including those whose product string is refused: the table
    // is filled regardless of the match.
    EXPECT_EQ(HidDeviceTable.count, 5);
    EXPECT_EQ(HidConnected.load(), 1);
    // 64 report bytes plus the report-id byte in front.
    EXPECT_EQ(HidInputLengthNow(), 65);
    char product[256];
    // The index counts from 0, so 3 is the fourth interface added.
    ASSERT_TRUE(HidGetProductString(3, product, sizeof product));
    EXPECT_STREQ(product, "QZ-Talvo 9");
    // The fourth interface was opened: it alone sees a message.
    uint8_t msg[63] = {0, 0xBB, 0x21, 0};
    ASSERT_EQ(HidSend(msg, 63, &error), 1);
    // The server counts the report some time after the send has returned, hence the wait. Only
    // then does the zero count of the fifth interface, which also has an accepted name, mean
    // anything.
    EXPECT_TRUE(LinkFixture::Eventually([&] { return in.servers[3]->ReportsReceived() == 1; }));
    EXPECT_EQ(in.servers[4]->ReportsReceived(), 0u);
}

TEST(HidTransportSearch, NoAcceptedInterfaceFailsWithTenAndOnlyTenAreLookedAt)
{
    {
        // The inner scope ends this set before the next one is built; its destructor closes the
        // transport and clears the environment variable.
        Interfaces none;
        none.Add(u"Something else");
        ::setenv("QZ_DEVSIM", none.Env().c_str(), 1);
        int error = 0;
        EXPECT_EQ(HidFindAndOpen(&error), 0);
        EXPECT_EQ(error, HID_ERR_NOT_CONNECTED);
        EXPECT_EQ(HidDeviceTable.count, 1);
    }
    Interfaces eleven;
    // These ten fill table indices 0 to 9. The matching interface would be index 10, so the search
    // never reaches it and fails just as if it were absent.
    for (int i = 0; i < 10; ++i) eleven.Add(u"Not it");
    eleven.Add(u"QZ Talvo 9");
    ::setenv("QZ_DEVSIM", eleven.Env().c_str(), 1);
    int error = 0;
    EXPECT_EQ(HidFindAndOpen(&error), 0);
    EXPECT_EQ(error, HID_ERR_NOT_CONNECTED);
    EXPECT_EQ(HidDeviceTable.count, 10);
}

TEST(HidTransportSearch, ProductStringIsCutToTheCallersBufferAndTerminated)
{
    Interfaces in;
    in.Add(u"QZ Talvo 9");
    ::setenv("QZ_DEVSIM", in.Env().c_str(), 1);
    // The device table is global and may hold entries from an earlier test. Here it is filled
    // without opening anything, as reading a product string needs only the table.
    HidResetDeviceTable();
    ASSERT_EQ(HidEnumerate(), 1);
    char small[5];
    // The filler makes sure that a terminator found later was written by the call and was not
    // there by chance.
    std::memset(small, 'x', sizeof small);
    ASSERT_TRUE(HidGetProductString(0, small, sizeof small));
    // Five bytes hold four characters and the terminating zero.
    EXPECT_STREQ(small, "QZ T");
    // Only index 0 exists, so an index past the count is refused.
    EXPECT_EQ(HidGetProductString(3, small, sizeof small), 0);
}

class HidTransportTest : public LinkFixture {};

TEST_F(HidTransportTest, ReportLayoutAndSequenceNumbersWrapFrom255To0)
{
    // Starting at 253, four sends use 253, 254, 255 and 0 and leave 1 as the next number.
    HidSequence = 253;
    uint8_t msg[63];
    // Every byte differs from its neighbours, 100 up to 162, so a copy shifted by one position
    // would show.
    for (int i = 0; i < 63; ++i) msg[i] = uint8_t(100 + i);
    int error = 0;
    for (int i = 0; i < 4; ++i) ASSERT_EQ(HidSend(msg, 63, &error), 1) << error;
    ASSERT_TRUE(Eventually([&] { return server->ReportsReceived() == 4; }));
    // The server may still be working on the model, so the reports are taken out under its lock
    // and compared afterwards.
    auto reports = model->Locked([](qzsim::DeviceModel& m) { return m.rawReports(); });
    ASSERT_EQ(reports.size(), 4u);
    const uint8_t expected[4] = {253, 254, 255, 0};
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(reports[i].size(), 64u);  // the whole output report, without its report-id byte
        EXPECT_EQ(reports[i][0], 63);       // length byte
        EXPECT_EQ(reports[i][1], expected[i]);
        // Byte 0 of the message is not sent: the sequence number takes its place. Message byte k
        // therefore sits at report byte k + 1, and 1 length byte, 1 sequence byte and 62 message
        // bytes make 64.
        EXPECT_EQ(0, std::memcmp(&reports[i][2], msg + 1, 62));
    }
    EXPECT_EQ(HidSequence, 1);
}

TEST_F(HidTransportTest, LongMessagesAreRefusedAndEmptyOnesStillCarryTheSequence)
{
    uint8_t msg[64] = {};
    int error = 0;
    const uint8_t before = HidSequence;
    EXPECT_EQ(HidSend(msg, 64, &error), 0);
    EXPECT_EQ(error, HID_ERR_TOO_LONG);
    // A refused message must not use up a sequence number, or the device would see a gap.
    EXPECT_EQ(HidSequence, before);
    // Length 0 is valid and still sends a full-size report.
    ASSERT_EQ(HidSend(msg, 0, &error), 1);
    ASSERT_TRUE(Eventually([&] { return server->ReportsReceived() == 1; }));
    auto reports = model->Locked([](qzsim::DeviceModel& m) { return m.rawReports(); });
    ASSERT_EQ(reports.size(), 1u);  // the refused one never left
    EXPECT_EQ(reports[0][0], 0);
    EXPECT_EQ(reports[0][1], before);
    // The filler behind the message is cleared.
    for (size_t i = 2; i < reports[0].size(); ++i) EXPECT_EQ(reports[0][i], 0) << i;
}

TEST_F(HidTransportTest, FetchTakesOnlyWholeReportsWithAPlausibleLengthByte)
{
    uint8_t msg[63];
    // A value no fetch would leave behind, to show that a failed fetch sets the length to 0.
    uint16_t length = 99;
    int error = 0;
    EXPECT_EQ(HidPoll(&error), 0);
    EXPECT_EQ(HidFetch(msg, &length, &error), 0);
    EXPECT_EQ(error, HID_ERR_NO_REPORT);
    EXPECT_EQ(length, 0);

    struct Case {
        const char* name;
        std::vector<uint8_t> report;
    };
    std::vector<uint8_t> full(64, 0), len64(64, 0), shortReport(10, 0), beyond(64, 0);
    // Length byte 5 is what the fetch returns as length, and report byte 3 arrives as message byte
    // 2.
    full[0] = 5;
    full[1] = 0x11;
    full[3] = 0x21;
    // One more than the 63 bytes a message can have.
    len64[0] = 64;
    shortReport[0] = 5;
    const Case cases[] = {{"length byte 64", len64}, {"short report", shortReport}};
    for (const auto& c : cases) {
        // The count is read before the broadcast; read afterwards, it might already include the
        // report and the wait would never end well.
        const auto before = HidReportsReceived.load();
        server->Broadcast(c.report);
        ASSERT_TRUE(Eventually([&] { return HidReportsReceived.load() > before; })) << c.name;
        // The poll only tells that something is waiting. The length checks happen in the fetch,
        // which also discards what it refuses, so the next poll finds nothing.
        EXPECT_EQ(HidPoll(&error), 1) << c.name;
        EXPECT_EQ(HidFetch(msg, &length, &error), 0) << c.name;
        EXPECT_EQ(error, HID_ERR_NO_REPORT) << c.name;
        EXPECT_EQ(HidPoll(&error), 0) << c.name << ": the refused report is gone";
    }
    const auto before = HidReportsReceived.load();
    server->Broadcast(full);
    ASSERT_TRUE(Eventually([&] { return HidReportsReceived.load() > before; }));
    // A fetch needs no poll before it.
    ASSERT_EQ(HidFetch(msg, &length, &error), 1);
    EXPECT_EQ(length, 5);
    EXPECT_EQ(msg[2], 0x21);
}

TEST_F(HidTransportTest, ANewerReportReplacesOneNotYetFetched)
{
    std::vector<uint8_t> first(64, 0), second(64, 0);
    first[0] = second[0] = 4;
    first[3] = 0x21;
    second[3] = 0x22;
    const auto before = HidReportsReceived.load();
    server->Broadcast(first);
    server->Broadcast(second);
    // Both reports must have arrived before the fetch, otherwise it could still pick up the first
    // one.
    ASSERT_TRUE(Eventually([&] { return HidReportsReceived.load() == before + 2; }));
    uint8_t msg[63];
    uint16_t length = 0;
    int error = 0;
    ASSERT_EQ(HidFetch(msg, &length, &error), 1);
    EXPECT_EQ(msg[2], 0x22);
    // There is one waiting place and no queue, so the first report does not turn up after the
    // second.
    EXPECT_EQ(HidPoll(&error), 0);
}

TEST_F(HidTransportTest, UnplugIsReportedOnceAndTheDeviceIsReopenedWithoutTheGuiThread)
{
    server->Unplug();
    int error = 0;
    // A loss makes the poll return 1 just as a waiting report does; the error code tells the two
    // apart.
    ASSERT_TRUE(Eventually([&] { return HidPoll(&error) == 1; }));
    EXPECT_EQ(error, HID_ERR_NOT_CONNECTED);
    // The loss has been handed over, so the poll is quiet again although the device is still away.
    EXPECT_EQ(HidPoll(&error), 0);
    EXPECT_EQ(error, 0);
    uint8_t msg[63] = {0, 0xBB, 0x21, 0};
    EXPECT_EQ(HidSend(msg, 63, &error), 0);
    EXPECT_EQ(error, HID_ERR_NOT_CONNECTED);

    server->Replug();
    // Nothing here asks for the reconnect: the receive thread finds the device by itself.
    ASSERT_TRUE(Eventually([] { return HidConnected.load() == 1; }));
    ASSERT_EQ(HidSend(msg, 63, &error), 1) << error;
    ASSERT_TRUE(Eventually([&] { return HidPoll(&error) == 1; }));
    uint16_t length = 0;
    ASSERT_EQ(HidFetch(msg, &length, &error), 1);
    // The simulated device's answer carries the same byte at this position as the message sent.
    EXPECT_EQ(msg[2], 0x21);
}

TEST_F(HidTransportTest, CloseEndsTheReceiveThreadBeforeTheHandlesGo)
{
    ASSERT_TRUE(thread->Running());
    UsbClose(0, nullptr);
    // Checked without waiting, so the close must not return before the thread has ended.
    EXPECT_FALSE(thread->Running());
    int error = 0;
    uint8_t msg[63] = {0, 0xBB, 0x21, 0};
    EXPECT_EQ(UsbSend(msg, 63, &error), 0);
    EXPECT_EQ(error, HID_ERR_NOT_CONNECTED);
    EXPECT_TRUE(Eventually([&] { return server->ClientCount() == 0; }));
}

TEST_F(HidTransportTest, AReportWaitingAtTheLossIsFetchedUnlessAPollDropsItFirst)
{
    std::vector<uint8_t> report(64, 0);
    report[0] = 4;
    report[3] = 0x21;
    uint8_t msg[63];
    uint16_t length = 0;
    int error = 0;
    HidReconnectPauseMs = 60000;  // stays away during the test

    // Fetched first: the report is delivered, the next poll tells of the loss.
    auto before = HidReportsReceived.load();
    server->Broadcast(report);
    ASSERT_TRUE(Eventually([&] { return HidReportsReceived.load() > before; }));
    server->Unplug();
    // The loss has to be noticed before the fetch, or the test would only show an ordinary fetch
    // from a connected device.
    ASSERT_TRUE(Eventually([] { return HidConnected.load() == 0; }));
    EXPECT_EQ(HidFetch(msg, &length, &error), 1);
    EXPECT_EQ(msg[2], 0x21);
    EXPECT_EQ(HidPoll(&error), 1);
    EXPECT_EQ(error, HID_ERR_NOT_CONNECTED);

    // Polled first: the poll reports the loss and the waiting report is gone.
    server->Replug();
    // With the pause at 60000 ms the receive thread would not look again in time, so the reconnect
    // is requested.
    HidReconnectNow();
    ASSERT_TRUE(Eventually([] { return HidConnected.load() == 1; }));
    // A broadcast reaches only connected clients, so the server must have taken the new connection
    // first.
    ASSERT_TRUE(Eventually([&] { return server->ClientCount() >= 1; }));
    before = HidReportsReceived.load();
    server->Broadcast(report);
    ASSERT_TRUE(Eventually([&] { return HidReportsReceived.load() > before; }));
    server->Unplug();
    ASSERT_TRUE(Eventually([] { return HidConnected.load() == 0; }));
    EXPECT_EQ(HidPoll(&error), 1);
    EXPECT_EQ(error, HID_ERR_NOT_CONNECTED);
    EXPECT_EQ(HidFetch(msg, &length, &error), 0);
    EXPECT_EQ(error, HID_ERR_NO_REPORT);
}

// A loss that the receive thread has recovered from before the main loop looked, or that a
// transaction took in, still reaches the main loop once: the device may have restarted or been
// replaced meanwhile, and the loop must go through its offline and online edges (the stop owed
// to a stepping device, the identity read anew).
TEST_F(HidTransportTest, TheMainLoopLearnsOfALossTheTransportHasRecoveredFrom)
{
    // The loss counter runs on across tests; taking over its value keeps earlier losses from being
    // reported here as new.
    LinkState.LossesSeen = HidLossCount.load();
    const TLinkPort& port = DeviceLinkPort();
    struct Case {
        const char* name;
        bool transactionTakesIt;
    } cases[] = {{"reconnected before the loop looked", false}, {"a transaction took the loss", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server->Unplug();
        ASSERT_TRUE(Eventually([] { return HidConnected.load() == 0; }));
        int error = 0;
        if (c.transactionTakesIt) {
            // This poll uses up the transport's own notice of the loss. The port's poll further
            // down must report it nevertheless.
            ASSERT_TRUE(Eventually([&] { return HidPoll(&error) == 1; }));
            ASSERT_EQ(error, HID_ERR_NOT_CONNECTED);
        }
        server->Replug();
        HidReconnectNow();
        ASSERT_TRUE(Eventually([] { return HidConnected.load() == 1; }));
        // The device is connected again by now, so the result comes from the remembered loss and
        // not from the present state.
        EXPECT_EQ(port.Poll(&error), 1);
        EXPECT_EQ(error, HID_ERR_NOT_CONNECTED);
        EXPECT_EQ(port.Poll(&error), 0);  // once
        EXPECT_EQ(error, 0);
    }
}
