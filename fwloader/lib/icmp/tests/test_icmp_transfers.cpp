// HEX download and BIN upload over Ethernet, end to end: ICMP echo packets in a network of the
// test's own, answered by the simulator's responder with the boot loader behind it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <arpa/inet.h>

#include "../../testsupport/TransportTransfer.h"
#include "FwlCore.h"
#include "Fwldrdll.h"
#include "IcmpResponder.h"
#include "PrivateNetwork.h"

namespace fwltest {
namespace {

using qzsim::IcmpResponder;

constexpr const char* kDevice = "10.77.0.2";

// Runs the whole client over ICMP: its requests reach the responder, which hands them to the
// simulated boot loader. The tests look at the device's memory inside With().
class EthernetTransfer : public TransportTransfer<> {
protected:
    void SetUp() override
    {
        const std::string why = qzsim::EnterPrivateNetwork(kDevice);
        if (!why.empty())
            GTEST_SKIP() << "needs a private network namespace and raw sockets (runs as root in CI): " << why;
        qzsim::BootLoaderServer::Options o;
        o.largeForm = true;
        o.blockSize = 1024;
        device = std::make_unique<LockedBootLoader>(o);
        // The responder takes its handler from the device, so the device has to exist first.
        responder = std::make_unique<IcmpResponder>(inet_addr(kDevice), device->Handler());
        ASSERT_EQ(responder->Start(), 0);
        char address[] = "10.77.0.2";
        ASSERT_EQ(C_SndHex::DrvInitEthernet(address), 0);
        // The client object is made only after the driver is open; one made without a driver has
        // no client and runs nothing.
        sndHex = std::make_unique<C_SndHex>(PROT_ETHERNET, 0, 0);
    }
    // Takes things down in reverse: the client, the driver, then the responder. After a skipped
    // SetUp the responder is still null, hence the check.
    void TearDown() override
    {
        sndHex.reset();
        C_SndHex::DrvCloseEthernet();
        if (responder) responder->Stop();
    }
    // A time-out that a test can wait out.
    void ShortTimeOut() { fwl::TransferTimeout = fwl::SavedTransferTimeout = 1000; }

    // Declared in the derived class, so it is destroyed before the inherited device whose handler
    // it uses.
    std::unique_ptr<IcmpResponder> responder;
};

TEST_F(EthernetTransfer, HexDownloadLandsInFlashAndUploadReadsItBack)
{
    // From 0x2F000 the image crosses a 64 KiB boundary: 4096 bytes lie below 0x30000 and 904
    // above.
    const std::vector<uint8_t> image = RandomBytes(5000, 21);
    WriteText(dir.File("fw.hex"), HexText(image, 0x2F000));
    ASSERT_EQ(Hex(dir.File("fw.hex")), 0) << console.output;
    device->With([&](qzsim::BootLoaderServer& s) { EXPECT_EQ(s.flash.Read(0x2F000, image.size()), image); });

    // Segment 0x2F00 times 16 is 0x2F000, the start of the image. The name has no extension, so
    // the upload adds ".BIN".
    ASSERT_EQ(Upload(dir.File("up"), 0x2F00, 0, image.size()), 0) << console.output;
    EXPECT_EQ(ReadFile(dir.File("up.BIN")), image);
}

TEST_F(EthernetTransfer, ALateAnswerToAnEarlierRequestEndsTheTransfer)
{
    WriteText(dir.File("fw.hex"), HexText(RandomBytes(100, 2), 0x100));
    // The channel reports the late answer as 0xB007, but the transfer ends with the client's own
    // code 0x2006.
    responder->InjectFault(IcmpResponder::Fault::StaleFirst);
    EXPECT_EQ(static_cast<uint16_t>(Hex(dir.File("fw.hex"))), 0x2006) << "the client aborts";
    EXPECT_FALSE(sndHex->SequenceRunning());
}

TEST_F(EthernetTransfer, ATimeOutAsksWhetherToRetryAndRepeatsTheRequest)
{
    const std::vector<uint8_t> image = RandomBytes(300, 9);
    WriteText(dir.File("fw.hex"), HexText(image, 0x800));
    ShortTimeOut();
    responder->InjectFault(IcmpResponder::Fault::NoAnswer);
    // The answer is queued beforehand, and the prompt reads it when the time-out comes.
    console.keys.push_back('j');
    ASSERT_EQ(Hex(dir.File("fw.hex")), 0) << console.output;
    EXPECT_NE(console.output.find("\r\nTimeout!!! Retry(j/n)?j"), std::string::npos) << console.output;
    device->With([&](qzsim::BootLoaderServer& s) { EXPECT_EQ(s.flash.Read(0x800, image.size()), image); });
    // The unanswered request and its repeat are both seen, but together count as served once.
    EXPECT_EQ(responder->RequestsSeen(), responder->RequestsServed() + 1) << "one request came twice";
}

TEST_F(EthernetTransfer, DecliningTheRetryEndsWithTheTimeOut)
{
    WriteText(dir.File("fw.hex"), HexText(RandomBytes(300, 9), 0x800));
    ShortTimeOut();
    responder->InjectFault(IcmpResponder::Fault::NoAnswer);
    // Declining sends no repeat, and the run ends with the time-out code 0x1003.
    console.keys.push_back('n');
    EXPECT_EQ(static_cast<uint16_t>(Hex(dir.File("fw.hex"))), 0x1003);
    EXPECT_NE(console.output.find("Retry(j/n)?n"), std::string::npos);
}

}  // namespace
}  // namespace fwltest
