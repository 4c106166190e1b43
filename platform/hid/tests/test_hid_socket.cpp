// The socket side of the HID layer against a minimal peer that speaks the simulator's framing.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "HidPlatform.h"

using namespace qzplatform;

namespace {

// Runs the socket path of the HID layer against a listener inside the test process. Peer binds a
// packet socket in its own temporary folder, and the tests point QZ_DEVSIM at a socket path before
// they call the public functions. Accept blocks until a client connects, so it runs on a second
// thread while the main thread enumerates or opens. Joining that thread is what makes the served
// descriptor ready for use by the test.
class Peer {
public:
    explicit Peer(std::u16string product)
    {
        // Process id plus counter keep the folders apart, both between test runs side by side and
        // between peers in one process.
        dir_ = std::filesystem::temp_directory_path() /
               ("qzhid-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
        std::filesystem::create_directories(dir_);
        path_ = (dir_ / "hid.sock").string();
        listen_ = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strcpy(addr.sun_path, path_.c_str());
        EXPECT_EQ(::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        EXPECT_EQ(::listen(listen_, 8), 0);
        info_.usagePage = 0xFF00;
        info_.usage = 1;
        info_.inputReportLength = 65;
        info_.outputReportLength = 65;
        info_.productString = std::move(product);
    }
    ~Peer()
    {
        ::close(listen_);
        std::filesystem::remove_all(dir_);
    }
    // Accepts one connection and greets it.
    int Accept()
    {
        const int fd = ::accept(listen_, nullptr, nullptr);
        auto hello = EncodeDevsimHello(info_);
        // On a SOCK_SEQPACKET socket one send is one packet, so the greeting travels as a unit.
        EXPECT_EQ(::send(fd, hello.data(), hello.size(), 0), ssize_t(hello.size()));
        return fd;
    }
    const std::string& path() const { return path_; }

private:
    static inline int counter_ = 0;
    std::filesystem::path dir_;
    std::string path_;
    int listen_ = -1;
    HidInterfaceInfo info_;
};

}  // namespace

TEST(HidSocket, EnumeratesOpensWritesAndReadsReportsInWindowsLayout)
{
    Peer peer(u"QZ Talvo 9");
    ::setenv("QZ_DEVSIM", peer.path().c_str(), 1);
    // This connection is closed right after its greeting; the open further down needs an Accept of
    // its own.
    std::thread enumerate([&] { ::close(peer.Accept()); });
    auto list = EnumerateHidInterfaces();
    enumerate.join();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].path, "devsim:" + peer.path());
    EXPECT_EQ(list[0].productString, u"QZ Talvo 9");
    EXPECT_EQ(list[0].outputReportLength, 65);

    int served = -1;
    std::thread accept([&] { served = peer.Accept(); });
    int err = 0;
    auto dev = OpenHidDevice(list[0].path, HidAccess::ReadWrite, &err);
    accept.join();
    ASSERT_TRUE(dev) << err;

    uint8_t out[65] = {0, 5, 1, 2, 3};
    EXPECT_EQ(dev->Write(out, sizeof out, &err), 65);
    uint8_t got[100];
    // The 65 bytes written start with report id 0, which is dropped: 64 arrive, and got[0] is
    // out[1], the 5.
    EXPECT_EQ(::recv(served, got, sizeof got, 0), 64);  // report id byte not on the wire
    EXPECT_EQ(got[0], 5);

    uint8_t in[64] = {7, 8, 9};
    ::send(served, in, sizeof in, 0);
    uint8_t buf[65];
    size_t received = 0;
    ASSERT_EQ(dev->Read(buf, sizeof buf, 1000, &received, &err), HidReadResult::Report);
    // The way back adds the id again: 64 bytes sent become 1 + 64 = 65, so the 7 from in[0] lands
    // in buf[1].
    EXPECT_EQ(received, 65u);
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(buf[1], 7);

    // The peer is still connected but has sent nothing more, which must be told apart from the
    // lost device below.
    EXPECT_EQ(dev->Read(buf, sizeof buf, 10, &received, &err), HidReadResult::Timeout);

    ::close(served);  // the device goes away
    EXPECT_EQ(dev->Read(buf, sizeof buf, 1000, &received, &err), HidReadResult::Lost);
    EXPECT_EQ(dev->Write(out, sizeof out, &err), -1);
    EXPECT_EQ(err, ENODEV);
    ::unsetenv("QZ_DEVSIM");
}

TEST(HidSocket, InterruptEndsABlockedRead)
{
    Peer peer(u"QZ Talvo 9");
    ::setenv("QZ_DEVSIM", peer.path().c_str(), 1);
    int served = -1;
    std::thread accept([&] { served = peer.Accept(); });
    int err = 0;
    auto dev = OpenHidDevice("devsim:" + peer.path(), HidAccess::Read, &err);
    accept.join();
    ASSERT_TRUE(dev);
    std::thread stopper([&] {
        // The pause lets the main thread get into Read first. The peer stays connected and sends
        // no report, so Interrupt is what ends that read.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        dev->Interrupt();
    });
    uint8_t buf[65];
    size_t received = 0;
    EXPECT_EQ(dev->Read(buf, sizeof buf, -1, &received, &err), HidReadResult::Interrupted);
    stopper.join();
    ::close(served);
    ::unsetenv("QZ_DEVSIM");
}

TEST(HidSocket, NothingServingMeansNoInterfaceAndNoOpen)
{
    ::setenv("QZ_DEVSIM", "/nonexistent/qz.sock", 1);
    EXPECT_TRUE(EnumerateHidInterfaces().empty());
    int err = 0;
    EXPECT_EQ(OpenHidDevice("devsim:/nonexistent/qz.sock", HidAccess::Read, &err), nullptr);
    // A path with no socket behind it gives the same ENODEV as a write after the peer has gone.
    EXPECT_EQ(err, ENODEV);
    std::u16string product;
    EXPECT_FALSE(ReadHidProductString("devsim:/nonexistent/qz.sock", product));
    ::unsetenv("QZ_DEVSIM");
}
