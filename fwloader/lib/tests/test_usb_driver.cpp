// The USB driver against a scripted HID backend: which interfaces it takes, what it makes of
// malformed input reports.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "UsbHid.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The default of 65 bytes is a report number, a length byte and 63 bytes of payload. Tests that
// give only path and name get an interface of this fitting size.
struct Interface {
    std::string path;
    std::string product;
    uint16_t inLength = 65, outLength = 65;
};

// Plays the HID layer from lists that a test fills. The mutex guards reports and written, which
// the driver's receive thread and the test both touch; interfaces is filled before the driver is
// opened and is read without the lock.
class ScriptedHid : public fwl::HidBackend {
public:
    std::vector<Interface> interfaces;
    std::deque<Bytes> reports;  // input reports, delivered one per read
    std::vector<Bytes> written;
    std::string opened;
    std::mutex mutex;

    std::vector<fwl::HidInterfaceInfo> Enumerate() override
    {
        std::vector<fwl::HidInterfaceInfo> out;
        for (const auto& i : interfaces) out.push_back({i.path, i.inLength, i.outLength});
        return out;
    }
    bool GetProductString(const std::string& path, std::u16string& product) override
    {
        for (const auto& i : interfaces)
            if (i.path == path) {
                // Widens each char to one UTF-16 unit, which is correct only for the ASCII names
                // used here.
                product.assign(i.product.begin(), i.product.end());
                return true;
            }
        return false;
    }
    std::unique_ptr<fwl::HidConnection> Open(const std::string& path) override;
};

class ScriptedConnection : public fwl::HidConnection {
public:
    explicit ScriptedConnection(ScriptedHid* hid) : hid_(hid) {}
    int ReadReport(uint8_t* buffer, size_t length, int timeoutMs) override
    {
        // Sleeps before taking the lock, so Push is not held up. The 2 ms cap keeps the tests
        // fast, and the pause keeps an idle receive loop from spinning.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(timeoutMs, 2)));
        std::lock_guard<std::mutex> lock(hid_->mutex);
        if (hid_->reports.empty()) return 0;
        Bytes r = hid_->reports.front();
        hid_->reports.pop_front();
        // Returns the true size of a short report, for example 40, which is how the driver can
        // tell that it is incomplete.
        size_t n = std::min(length, r.size());
        std::copy(r.begin(), r.begin() + n, buffer);
        return static_cast<int>(n);
    }
    int WriteReport(const uint8_t* report, size_t length, int) override
    {
        std::lock_guard<std::mutex> lock(hid_->mutex);
        hid_->written.emplace_back(report, report + length);
        return static_cast<int>(length);
    }

private:
    // Not owned: the backend must outlive the connection, so TearDown closes the driver before it
    // lets go of the backend.
    ScriptedHid* hid_;
};

// Defined here because it needs the complete ScriptedConnection. It accepts every path and records
// it, which lets tests see which interface the driver chose.
std::unique_ptr<fwl::HidConnection> ScriptedHid::Open(const std::string& path)
{
    opened = path;
    return std::make_unique<ScriptedConnection>(this);
}

class UsbDriver : public ::testing::Test {
protected:
    void SetUp() override
    {
        hid = std::make_shared<ScriptedHid>();
        fwl::SetHidBackend(hid);
    }
    void TearDown() override
    {
        fwl::HidClose();
        fwl::SetHidBackend(nullptr);
    }
    void Push(Bytes report)
    {
        std::lock_guard<std::mutex> lock(hid->mutex);
        hid->reports.push_back(std::move(report));
    }
    // Waits until the receive thread has taken a report.
    bool WaitReady(int* error)
    {
        // Gives up after 500 * 2 ms = 1 s, so a report that is never taken fails the test instead
        // of hanging it.
        for (int i = 0; i < 500; ++i) {
            if (fwl::HidPoll(error)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    std::shared_ptr<ScriptedHid> hid;
};

TEST_F(UsbDriver, ProductNameMustMatchExactlyAndTheFirstMatchIsTaken)
{
    // The first name has a trailing space and the second differs in case, so both are passed over.
    // The last two match exactly, and the earlier one wins.
    hid->interfaces = {{"a", "QZ Talvo 9 "}, {"b", "qz talvo 9"}, {"c", "QZ Talvo 9"}, {"d", "QZ Talvo 9"}};
    EXPECT_EQ(fwl::UsbOpen("QZ Talvo 9"), 0);
    EXPECT_EQ(hid->opened, "c");
}

TEST_F(UsbDriver, OnlyTenInterfacesAndReportsThatFitTheBuffers)
{
    // Eleven interfaces are listed and the only match is the last, at index 10. The driver looks
    // at ten, so it reports that no device was found.
    for (int i = 0; i < 11; ++i) hid->interfaces.push_back({"p" + std::to_string(i), "other"});
    hid->interfaces[10].product = "QZ Talvo 9";
    EXPECT_EQ(fwl::UsbOpen("QZ Talvo 9"), static_cast<short>(0xD00A));

    // Each of the first two breaks one limit: 257 is too long for an input report, 67 for an
    // output report. They are skipped and the search goes on to the third.
    hid->interfaces = {{"big", "QZ Talvo 9", 257, 65}, {"wide", "QZ Talvo 9", 65, 67}, {"ok", "QZ Talvo 9"}};
    EXPECT_EQ(fwl::UsbOpen("QZ Talvo 9"), 0);
    EXPECT_EQ(hid->opened, "ok");
    EXPECT_EQ(fwl::UsbOpen(std::string(80, 'x').c_str()), static_cast<short>(0xD00A));  // name too long
}

TEST_F(UsbDriver, MalformedReportsGiveAnEmptyMessageAndAreGone)
{
    hid->interfaces = {{"ok", "QZ"}};
    ASSERT_EQ(fwl::UsbOpen("QZ"), 0);
    // In the first case the length byte claims 64 bytes where only 65 - 2 = 63 can follow. In the
    // second the 8 claimed bytes would fit, but the report itself has 40 bytes instead of 65.
    struct Case {
        const char* what;
        Bytes report;
    } cases[] = {
        {"length byte 64",
         [] {
             Bytes r(65, 0);
             r[1] = 64;
             return r;
         }()},
        {"short report",
         [] {
             Bytes r(40, 0);
             r[1] = 8;
             return r;
         }()},
    };
    for (const Case& tc : cases) {
        Push(tc.report);
        int error = 0;
        ASSERT_TRUE(WaitReady(&error)) << tc.what;
        // A malformed report still counts as ready and without error; the code 0xD007 comes only
        // when it is fetched.
        EXPECT_EQ(error, 0);
        uint8_t buffer[2049];
        // Starts at 99 to prove that a failed fetch sets the length to 0 and does not leave it
        // alone.
        uint16_t length = 99;
        EXPECT_FALSE(fwl::HidFetch(buffer, &length, &error)) << tc.what;
        EXPECT_EQ(error, 0xD007) << tc.what;
        EXPECT_EQ(length, 0) << tc.what;
        EXPECT_FALSE(fwl::HidPoll(&error)) << tc.what;  // consumed
    }
    // Shows that the driver works on after bad reports. The length byte 3 selects good[2] to
    // good[4], so the 0xEE filling behind them is not part of the message, and buffer[0] is
    // good[2].
    Bytes good(65, 0xEE);
    good[0] = 0;
    good[1] = 3;
    good[2] = 0x60;
    Push(good);
    int error = 0;
    ASSERT_TRUE(WaitReady(&error));
    uint8_t buffer[2049];
    uint16_t length = 0;
    EXPECT_TRUE(fwl::HidFetch(buffer, &length, &error));
    EXPECT_EQ(length, 3);
    EXPECT_EQ(buffer[0], 0x60);
}

TEST_F(UsbDriver, OutputReportCarriesLengthAndPayload)
{
    hid->interfaces = {{"ok", "QZ"}};
    ASSERT_EQ(fwl::UsbOpen("QZ"), 0);
    uint8_t frame[63];
    // Byte i holds i + 1, so a shifted payload is noticed: frame[62] = 63 must land in report byte
    // 64, and frame[1] = 2 of the second send in byte 3.
    for (int i = 0; i < 63; ++i) frame[i] = static_cast<uint8_t>(i + 1);
    int error = 0;
    EXPECT_TRUE(fwl::HidSend(frame, 63, &error));
    EXPECT_TRUE(fwl::HidSend(frame, 2, &error));
    std::lock_guard<std::mutex> lock(hid->mutex);
    ASSERT_EQ(hid->written.size(), 2u);
    EXPECT_EQ(hid->written[0].size(), 65u);
    EXPECT_EQ(hid->written[0][0], 0);
    EXPECT_EQ(hid->written[0][1], 63);
    EXPECT_EQ(hid->written[0][64], 63);
    EXPECT_EQ(hid->written[1][1], 2);
    EXPECT_EQ(hid->written[1][3], 2);
}

}  // namespace
