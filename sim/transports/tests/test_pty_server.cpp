/*
 * Starts a PtyServer, opens its slave side as a serial port and exchanges framed requests with it.
 * The server answers each good frame with the payload bytes plus one, in the same framing. The
 * helpers build the expected frames independently of the server, for the normal framing and for
 * the fast one. Faults are injected between exchanges, and the server's counters show how it
 * judged each frame.
 */
#include "PtyServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "SerialPort.h"

using namespace qzsim;
using qzplatform::SerialPort;

namespace {

// The object server's stand-in: answers each request with its bytes plus one.
Frame PlusOne(const Frame& request)
{
    Frame answer = request;
    // The cast wraps, so 0xFF becomes 0x00.
    for (auto& b : answer) b = static_cast<uint8_t>(b + 1);
    return answer;
}

// Adds the bytes from `from` up to but not including `to`, modulo 256.
uint8_t Sum(const Frame& f, size_t from, size_t to)
{
    unsigned s = 0;
    for (size_t i = from; i < to; ++i) s += f[i];
    return static_cast<uint8_t>(s);
}

// Returns what has come once `want` bytes are there or the time is up, so callers must check the
// size. One read may bring more than `want`, and the surplus is kept, so comparing whole frames
// also exposes extra bytes.
Frame ReadFor(SerialPort& port, size_t want, int timeoutMs = 2000)
{
    Frame got;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (got.size() < want && std::chrono::steady_clock::now() < end) {
        uint8_t buf[4096];
        const long n = port.Read(buf, sizeof buf);
        if (n > 0)
            got.insert(got.end(), buf, buf + n);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return got;
}

// No start byte and no length: the receiver can find the end only by counting, 8 payload bytes and
// the sum.
Frame NormalFrame(const Frame& payload)
{
    Frame f = payload;
    f.push_back(Sum(payload, 0, payload.size()));
    return f;
}

// 0xBB, the length low byte first, the payload, then the sum of everything before it. Payload 61
// 62 63 gives BB 03 00 61 62 63 E4.
Frame FastFrame(const Frame& payload)
{
    Frame f = {0xBB, static_cast<uint8_t>(payload.size() & 0xFF), static_cast<uint8_t>(payload.size() >> 8)};
    f.insert(f.end(), payload.begin(), payload.end());
    f.push_back(Sum(f, 0, f.size()));
    return f;
}

// Members are destroyed in reverse order, so the port goes before the server it is connected to.
struct PtyFixture {
    PtyServer server;
    SerialPort port;
    explicit PtyFixture(PtyServer::Framing framing) : server(framing, PlusOne) {}
    bool Ready()
    {
        if (server.Start() != 0) return false;
        return port.Open(server.SlavePath()) == 0 && port.SetLine({}) == 0;
    }
    // A failed ASSERT marks the test as failed but returns only from Send, so the test itself runs
    // on.
    void Send(const Frame& f) { ASSERT_EQ(port.Write(f.data(), f.size()), static_cast<long>(f.size())); }
};

}  // namespace

TEST(PtyServer, NormalFramingAnswersGoodFramesAndDropsBadSums)
{
    PtyFixture fx(PtyServer::Framing::Normal);
    ASSERT_TRUE(fx.Ready());
    const Frame request = {0x40, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00};
    fx.Send(NormalFrame(request));
    EXPECT_EQ(ReadFor(fx.port, 9), NormalFrame(PlusOne(request)));

    Frame bad = NormalFrame(request);
    bad.back() ^= 0x01;
    fx.Send(bad);
    EXPECT_TRUE(ReadFor(fx.port, 1, 300).empty()) << "a frame with a wrong sum gets no answer";
    EXPECT_EQ(fx.server.BadFramesSeen(), 1u);

    fx.server.InjectFault(PtyServer::Fault::BadSum);
    fx.Send(NormalFrame(request));
    const Frame answer = ReadFor(fx.port, 9);
    ASSERT_EQ(answer.size(), 9u);
    EXPECT_NE(answer[8], Sum(answer, 0, 8));
    // The answer with the spoilt sum counts as served; the request with the wrong sum does not.
    EXPECT_EQ(fx.server.FramesServed(), 2u);
}

TEST(PtyServer, NormalFramingStartsAgainAfterAPauseInsideAFrame)
{
    PtyFixture fx(PtyServer::Framing::Normal);
    ASSERT_TRUE(fx.Ready());
    fx.Send({0x01, 0x02, 0x03});
    // Without a fresh start after the pause, these three bytes and the first six of the request
    // would be taken for one frame of nine.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    const Frame request = {1, 2, 3, 4, 5, 6, 7, 8};
    fx.Send(NormalFrame(request));
    EXPECT_EQ(ReadFor(fx.port, 9), NormalFrame(PlusOne(request)));
}

TEST(PtyServer, FastFramingCarriesLargeFramesAndResynchronises)
{
    PtyFixture fx(PtyServer::Framing::Fast);
    ASSERT_TRUE(fx.Ready());
    // 1025 is 0x0401, so both length bytes are non-zero and swapping them would show.
    Frame big(1025);
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7);
    big[5] = 0xBB;  // a start byte inside the payload is data
    fx.Send(FastFrame(big));
    EXPECT_EQ(ReadFor(fx.port, big.size() + 4), FastFrame(PlusOne(big)));

    // Bytes before a start byte and an announced length beyond the buffer are passed over.
    const Frame small = {0x61, 0x62, 0x63};
    // Two stray bytes, then a start byte announcing 65535. Only that announcement counts as a bad
    // frame; the stray bytes do not.
    Frame noisy = {0x00, 0x7F, 0xBB, 0xFF, 0xFF, 0x01, 0x02};
    const Frame good = FastFrame(small);
    noisy.insert(noisy.end(), good.begin(), good.end());
    fx.Send(noisy);
    EXPECT_EQ(ReadFor(fx.port, good.size()), FastFrame(PlusOne(small)));
    EXPECT_EQ(fx.server.BadFramesSeen(), 1u);

    fx.server.InjectFault(PtyServer::Fault::OversizeBefore);
    fx.Send(FastFrame(small));
    const Frame withJunk = ReadFor(fx.port, 19 + good.size());
    ASSERT_EQ(withJunk.size(), 19 + good.size());
    // The fault puts 19 bytes ahead of the answer. Their content is not checked, only that the
    // intact answer follows.
    EXPECT_EQ(Frame(withJunk.begin() + 19, withJunk.end()), FastFrame(PlusOne(small)));
}
