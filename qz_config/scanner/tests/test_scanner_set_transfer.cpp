// The working scanner parameter set against the simulated device: reading a set's name
// block, loading set files, writing and clearing the user sets.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "TransferFixture.h"
#include "link/HidTransport.h"
#include "link/MainLoopState.h"
#include "link/VersionCheck.h"
#include "scanner/ScannerSetTransfer.h"
#include "scanner/ScannerSetService.h"
#include "texts/DatenPfad.h"
#include "texts/ShowError.h"

namespace fs = std::filesystem;
using qzsim::FaultKind;

namespace {

// The scanner-set requests the device received (command, payload), in order.
struct SetRequest {
    uint8_t command;
    std::vector<uint8_t> payload;
};

// The bytes step by 7 and wrap at 256. Blocks of 56 bytes start 392, that is 136 modulo 256,
// apart, so all four blocks differ and a swapped or repeated block shows up in a comparison. The
// name goes in last, over the start of the pattern.
ScannerParamSet Pattern(uint8_t seed)
{
    ScannerParamSet s;
    for (size_t i = 0; i < kScannerSetBytes; ++i) s[i] = uint8_t(seed + i * 7);
    s.SetName("Bench head " + std::to_string(seed));
    return s;
}

}  // namespace

// The working set is a global that reads, loads and stores share, so it is zeroed before and after
// each test.
class ScannerSets : public TransferFixture {
protected:
    fs::path folder;

    void SetUp() override
    {
        TransferFixture::SetUp();
        ScannerSet = ScannerParamSet{};
        folder = fs::temp_directory_path() / ("qz_scanner_sets_" + std::to_string(::getpid()));
        fs::create_directories(folder);
    }
    void TearDown() override
    {
        fs::remove_all(folder);
        ScannerSet = ScannerParamSet{};
        TransferFixture::TearDown();
    }

    // Picks the read (0x29), write (0x09) and clear (0x49) requests out of everything the device
    // received; status requests and the like would upset the counts. The payloads are copied while
    // the model is locked, so the result can be examined afterwards.
    std::vector<SetRequest> SetRequests()
    {
        return model->Locked([](qzsim::DeviceModel& m) {
            std::vector<SetRequest> out;
            for (const auto& msg : m.receivedMessages()) {
                const uint8_t c = msg.command();
                if (c != 0x29 && c != 0x09 && c != 0x49) continue;
                out.push_back({c, std::vector<uint8_t>(msg.payload(), msg.payload() + msg.payloadLength())});
            }
            return out;
        });
    }
    // Returns a copy of the map as it stands now; later transfers do not change it.
    std::map<int, qzsim::ScannerSetBytes> DeviceSets()
    {
        return model->Locked([](qzsim::DeviceModel& m) { return m.Extension<qzsim::ScannerSetService>()->sets(); });
    }
    // The id selects what fails: the set number for a read (0x29), the block number for a write
    // (0x09).
    void DeviceFault(FaultKind kind, uint8_t command, uint16_t id)
    {
        qzsim::Fault f = MakeFault(kind, command);
        f.objectId = id;
        AddFault(f);
    }
    // Writes the first bytes of Pattern(seed), and 0x55 for any beyond the set: a size of 225 is a
    // whole set with one byte too many. The stream closes on return, so the caller can load the
    // file at once.
    std::string File(const std::string& name, size_t size, uint8_t seed = 3)
    {
        const ScannerParamSet s = Pattern(seed);
        const std::string path = (folder / name).string();
        std::ofstream out(path, std::ios::binary);
        for (size_t i = 0; i < size; ++i) out.put(char(i < kScannerSetBytes ? s[i] : 0x55));
        return path;
    }
};

TEST_F(ScannerSets, ReadTakesTheNameBlockOfAnySet)
{
    const auto& names = qzsim::DefaultScannerSetNames();
    // Byte 100 lies in block 1, which covers 56 to 111.
    ScannerSet[100] = 0x5A;  // beyond block 0: untouched by a read
    for (uint16_t n : {uint16_t(0), uint16_t(7), uint16_t(9)}) {
        ASSERT_EQ(ReadScannerSet(n, &GlobalErrorInfo), 1) << prompts->LastText();
        EXPECT_EQ(ScannerSet.Name(), names[n]);
        EXPECT_EQ(std::memcmp(ScannerSet.data(), qzsim::MakeScannerSet(names[n]).data(), kScannerBlockBytes), 0);
    }
    EXPECT_EQ(ScannerSet[100], 0x5A);
    const auto requests = SetRequests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1].command, 0x29);
    EXPECT_EQ(requests[1].payload, (std::vector<uint8_t>{7, 0}));
    EXPECT_TRUE(prompts->shown.empty());
}

// A set the device does not hold is no error: the read succeeds silently, and the zero first byte
// is the sign of an empty set.
TEST_F(ScannerSets, SetWithoutDataReadsAsEmptyName)
{
    for (uint16_t n : {uint16_t(10), uint16_t(128), uint16_t(129)}) {
        ScannerSet.SetName("old");
        EXPECT_EQ(ReadScannerSet(n, &GlobalErrorInfo), 1) << n;
        EXPECT_EQ(ScannerSet[0], 0) << n;
    }
    EXPECT_TRUE(prompts->shown.empty());
}

TEST_F(ScannerSets, FailedReadShowsItsErrorAndLeavesNoName)
{
    DeviceFault(FaultKind::ErrorAnswer, 0x29, 4);
    // The old name is planted so that the zero checked below can only come from the failed read;
    // otherwise the name of the previous set could pass for that of set 4.
    ScannerSet.SetName("old");
    EXPECT_EQ(ReadScannerSet(4, &GlobalErrorInfo), 0);
    EXPECT_EQ(ScannerSet[0], 0);
    EXPECT_EQ(prompts->shown.size(), 1u);
    EXPECT_NE(GlobalErrorInfo.code, 0);
}

TEST_F(ScannerSets, SetFilesOfTheRightSizeOnlyAreLoaded)
{
    struct Case {
        const char* what;
        // A function, so the file comes into being when its case runs, not when the table is
        // built.
        std::function<std::string()> make;
        int result;
        bool loaded;
        size_t boxes;
        const char* baseName;
    };
    const Case cases[] = {
        {"224 bytes", [&] { return File("HEAD_A.SP", 224); }, 1, true, 0, "HEAD_A"},
        {"223 bytes", [&] { return File("SHORT.SP", 223); }, 0, false, 1, "SHORT"},
        {"225 bytes", [&] { return File("LONG.SP", 225); }, 0, false, 1, "LONG"},
        {"missing", [&] { return (folder / "GONE.SP").string(); }, 0, false, 1, "GONE"},
        {"a folder",
         [&] {
             fs::create_directories(folder / "DIR.SP");
             return (folder / "DIR.SP").string();
         },
         0, false, 1, "DIR"},
        {"a FIFO",
         [&] {
             // Opening a FIFO for reading normally blocks until a writer appears, and here none
             // does. The case passes only if the loader turns it down without waiting.
             const auto p = (folder / "PIPE.SP").string();
             ::mkfifo(p.c_str(), 0600);
             return p;
         },
         0, false, 1, "PIPE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prompts->Clear();
        ScannerSet.SetName("old");
        CurrentDataPath.FilePath = c.make();
        EXPECT_EQ(LoadScannerFile(&GlobalErrorInfo), c.result);
        EXPECT_EQ(prompts->shown.size(), c.boxes);
        // The path is split even when loading fails, so the base name follows the file asked for
        // and not the last one loaded.
        EXPECT_EQ(CurrentDataPath.BaseName, c.baseName);
        EXPECT_EQ(CurrentDataPath.NewFile, 0);
        // A refused file leaves the whole working set zero: neither the old name nor a partly read
        // content remains.
        const ScannerParamSet expected = c.loaded ? Pattern(3) : ScannerParamSet{};
        EXPECT_EQ(std::memcmp(ScannerSet.data(), expected.data(), kScannerSetBytes), 0);
    }
    // Loading is a matter of the file alone; nothing goes to the device until the set is stored.
    EXPECT_TRUE(SetRequests().empty());
}

TEST_F(ScannerSets, UnreadableAndWrongSizeFilesSayWhy)
{
    CurrentDataPath.FilePath = File("SHORT.SP", 223);
    LoadScannerFile(&GlobalErrorInfo);
    EXPECT_EQ(prompts->LastText(), "Konfig-File has illegal size!");
    // A file of the wrong size is a warning, one that cannot be read is an error that names the
    // file.
    EXPECT_EQ(prompts->shown.back().kind, MsgKind::Warning);
    CurrentDataPath.FilePath = (folder / "GONE.SP").string();
    LoadScannerFile(&GlobalErrorInfo);
    EXPECT_NE(prompts->LastText().find("GONE.SP"), std::string::npos) << prompts->LastText();
    EXPECT_EQ(prompts->shown.back().kind, MsgKind::Error);
}

TEST_F(ScannerSets, StoreWritesTheFourBlocksIntoEitherUserSet)
{
    for (uint16_t k : {uint16_t(0), uint16_t(1)}) {
        SCOPED_TRACE(k);
        // Without this the second pass would count the four requests of the first as well.
        ClearLog();
        progress.positions.clear();
        prompts->Clear();
        ScannerSet = Pattern(uint8_t(20 + k));
        CurrentDataPath.SourceKind = SOURCE_DEVICE;
        CurrentDataPath.UserSetNumber = k;
        // Of these three flags a store drops the first two and keeps VF_COMPARED, as checked at
        // the end of the pass.
        VersionFlags = VF_CONTENT_DROPPED | VF_DOWNLOAD_REFUSED | VF_COMPARED;
        StatusRefreshRequest = 0;
        ASSERT_EQ(StoreScannerSet(0, &GlobalErrorInfo), 1) << prompts->LastText();

        const auto requests = SetRequests();
        ASSERT_EQ(requests.size(), 4u);
        for (uint8_t b = 0; b < 4; ++b) {
            EXPECT_EQ(requests[b].command, 0x09);
            // Set number, block number and 56 data bytes make 58. Block 3 starts at 56 * 3 = 168
            // and ends at 224, the end of the set.
            ASSERT_EQ(requests[b].payload.size(), 58u);
            EXPECT_EQ(requests[b].payload[0], 0x80 + k);
            EXPECT_EQ(requests[b].payload[1], b);
            EXPECT_EQ(std::memcmp(requests[b].payload.data() + 2, ScannerSet.data() + 56 * b, 56), 0);
        }
        const auto sets = DeviceSets();
        ASSERT_EQ(sets.count(0x80 + k), 1u);
        EXPECT_EQ(std::memcmp(sets.at(0x80 + k).data(), ScannerSet.data(), kScannerSetBytes), 0);
        EXPECT_EQ(progress.positions, (std::vector<int>{0, 20, 40, 60}));
        EXPECT_EQ(progress.captions.back(), DiskText(119, false));
        EXPECT_FALSE(progress.visible);
        // The long-operation mark is up while the progress display is shown and must be down again
        // afterwards, also for the next transfer.
        EXPECT_EQ(progress.activeWhileShown, 1);
        EXPECT_EQ(LongOperationActive, 0);
        ASSERT_EQ(prompts->shown.size(), 1u);
        EXPECT_EQ(prompts->shown[0].kind, MsgKind::Information);
        EXPECT_EQ(prompts->shown[0].text, DiskText(171, false));
        EXPECT_EQ(VersionFlags, VF_COMPARED);
        EXPECT_EQ(StatusRefreshRequest, 1);
    }
}

TEST_F(ScannerSets, ClearSendsOneRequestAndEmptiesTheUserSet)
{
    // Both user sets are filled, so the test can tell clearing number 1 (0x81) from clearing both
    // or the wrong one.
    model->Locked([](qzsim::DeviceModel& m) {
        auto& sets = m.Extension<qzsim::ScannerSetService>()->sets();
        sets[0x80] = qzsim::MakeScannerSet("Keep");
        sets[0x81] = qzsim::MakeScannerSet("Drop");
    });
    CurrentDataPath.SourceKind = SOURCE_DEVICE;
    CurrentDataPath.UserSetNumber = 1;
    // The first argument chooses the action: 0 writes the working set, 1 clears the user set.
    // Clearing sends no data, so there is a single request and no progress position.
    ASSERT_EQ(StoreScannerSet(1, &GlobalErrorInfo), 1) << prompts->LastText();
    const auto requests = SetRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].command, 0x49);
    EXPECT_EQ(requests[0].payload, std::vector<uint8_t>{0x81});
    EXPECT_TRUE(progress.positions.empty());
    const auto sets = DeviceSets();
    EXPECT_EQ(sets.count(0x81), 0u);
    EXPECT_EQ(sets.count(0x80), 1u);
    EXPECT_EQ(prompts->shown.size(), 1u);
}

TEST_F(ScannerSets, FailureAtABlockKeepsEarlierBlocksAndStops)
{
    for (uint16_t failing = 0; failing < 4; ++failing) {
        SCOPED_TRACE(failing);
        model->ClearFaults();
        // The set is removed before each pass, or blocks written by the previous pass would look
        // as if they had arrived in this one.
        model->Locked([](qzsim::DeviceModel& m) { m.Extension<qzsim::ScannerSetService>()->sets().erase(0x80); });
        ClearLog();
        prompts->Clear();
        DeviceFault(FaultKind::ErrorAnswer, 0x09, failing);
        ScannerSet = Pattern(9);
        CurrentDataPath.UserSetNumber = 0;
        VersionFlags = VF_DOWNLOAD_REFUSED;
        StatusRefreshRequest = 0;
        EXPECT_EQ(StoreScannerSet(0, &GlobalErrorInfo), 0);
        // No repeat and no further block after the failure: with block 2 failing, blocks 0, 1 and
        // 2 were sent, three requests.
        EXPECT_EQ(SetRequests().size(), failing + 1u);
        const auto sets = DeviceSets();
        // The failing block itself is the device's affair; before it all arrived, after it none.
        for (uint16_t b = 0; b < 4; ++b) {
            if (b == failing) continue;
            const bool written = b < failing;
            // When block 0 fails the set may not exist at all, and at() would throw; an absent set
            // counts as nothing written.
            const bool present = sets.count(0x80) == 1;
            const bool same =
                present && std::memcmp(sets.at(0x80).data() + 56 * b, ScannerSet.data() + 56 * b, 56) == 0;
            EXPECT_EQ(same, written) << "block " << b;
        }
        ASSERT_EQ(prompts->shown.size(), 1u);
        EXPECT_EQ(prompts->shown[0].kind, MsgKind::Error);
        EXPECT_FALSE(progress.visible);
        // The flag falls and a status refresh is asked for on failure too, since by then some
        // blocks may already have changed the device.
        EXPECT_EQ(VersionFlags, 0);
        EXPECT_EQ(StatusRefreshRequest, 1);
    }
}

// The main loop's status answer that never comes is the main loop's affair: each transfer goes
// on with its own requests, and their answers alone decide its one outcome.
TEST_F(ScannerSets, StatusAnswerThatNeverComesIsNoFailureOfTheTransfer)
{
    struct Case {
        const char* what;
        std::function<int()> run;
        size_t requests;
        std::vector<std::u16string> shown;  // what the transfer shows
    };
    const Case cases[] = {
        {"read", [] { return ReadScannerSet(1, &GlobalErrorInfo); }, 1, {}},
        {"store", [] { return StoreScannerSet(0, &GlobalErrorInfo); }, 4, {DiskText(171, false)}},
        {"clear", [] { return StoreScannerSet(1, &GlobalErrorInfo); }, 1, {DiskText(171, false)}},
    };
    // The clock runs only while the status answer is awaited: the device's answers to the
    // transfer's requests may take their time.
    SetTickSource([this] { return LinkState.StatusAnswerPending ? now.fetch_add(50) : now.load(); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearLog();
        prompts->Clear();
        // The flag is raised although no status request was sent, so no answer can arrive and the
        // wait ends only by the clock, which moves 50 with each query.
        LinkState.StatusAnswerPending = 1;
        EXPECT_EQ(c.run(), 1) << prompts->LastText();
        EXPECT_EQ(LinkState.StatusAnswerPending, 0);
        EXPECT_EQ(SetRequests().size(), c.requests);
        // The expired wait must leave no trace in the error information, or a successful transfer
        // would look failed.
        EXPECT_EQ(GlobalErrorInfo.code, 0);
        std::vector<std::u16string> shown;
        for (const auto& box : prompts->shown) shown.push_back(box.text);
        EXPECT_EQ(shown, c.shown);
    }
    // A device that answers nothing at all: the transfer's own request times out, and that is the
    // one error shown.
    ClearLog();
    prompts->Clear();
    qzsim::Fault silent = MakeFault(FaultKind::NoAnswer, 0x29);
    silent.count = -1;
    AddFault(silent);
    SetTickSource([this] { return now.fetch_add(step.load()); });
    LinkState.StatusAnswerPending = 1;
    // From here the clock moves with every query, so the transfer's own wait can run out as well.
    // The step is set back to 0 afterwards and the clock stands still again.
    step = 50;
    EXPECT_EQ(ReadScannerSet(1, &GlobalErrorInfo), 0);
    step = 0;
    // A request left unanswered is not sent a second time.
    EXPECT_EQ(SetRequests().size(), 1u);
    EXPECT_EQ(GlobalErrorInfo.code, 11);
    EXPECT_EQ(GlobalErrorInfo.section, ERR_COMM);
    ASSERT_EQ(prompts->shown.size(), 1u);
    EXPECT_EQ(prompts->shown[0].kind, MsgKind::Error);
}

TEST_F(ScannerSets, PendingStatusAnswerIsTakenFirst)
{
    int error = 0;
    DeviceMessage status = MakeRequest(0x21, 0);
    // A real status request goes out, so its answer lies ahead of those to the blocks. The store
    // has to take it first, or it would be read as the answer to block 0.
    ASSERT_TRUE(HidSend(status.bytes, 63, &error));
    LinkState.StatusAnswerPending = 1;
    ScannerSet = Pattern(1);
    EXPECT_EQ(StoreScannerSet(0, &GlobalErrorInfo), 1) << prompts->LastText();
    EXPECT_EQ(SetRequests().size(), 4u);
}

TEST_F(ScannerSets, ShippedSampleArrivesInTheUserSetByteForByte)
{
    CurrentDataPath.FilePath = std::string(QZ_STAGED_APP_DIR) + "/CD_DATA/SAMPLE.SP";
    ASSERT_EQ(LoadScannerFile(&GlobalErrorInfo), 1) << prompts->LastText();
    EXPECT_EQ(CurrentDataPath.BaseName, "SAMPLE");
    const std::string name = ScannerSet.Name();
    EXPECT_FALSE(name.empty());
    EXPECT_LT(name.size(), 16u);
    // The intensity tables in slot order: the highest step in slot 1, the increment slot 3 - slot 2.
    auto at = [](size_t offset) {
        int32_t v;
        std::memcpy(&v, ScannerSet.data() + offset, 4);
        return v;
    };
    // For the table at 72 the minimum is 300 and the increment 400 - 350 = 50, so slot 1 holds 300
    // + 7 * 50 = 650. At 132 it is 800, 1040 - 920 = 120 and 1640.
    for (size_t table : {size_t(72), size_t(132)}) {
        const int32_t min = at(table), inc = at(table + 12) - at(table + 8);
        EXPECT_EQ(at(table + 4), min + 7 * inc) << table;
        EXPECT_EQ(at(table + 8), min + inc) << table;
    }
    // The device is compared with this copy taken before the store, so a store that altered the
    // working set would not go unnoticed.
    const ScannerParamSet loaded = ScannerSet;
    CurrentDataPath.SourceKind = SOURCE_DEVICE;
    CurrentDataPath.UserSetNumber = 1;
    ASSERT_EQ(StoreScannerSet(0, &GlobalErrorInfo), 1) << prompts->LastText();
    const auto sets = DeviceSets();
    ASSERT_EQ(sets.count(0x81), 1u);
    EXPECT_EQ(std::memcmp(sets.at(0x81).data(), loaded.data(), kScannerSetBytes), 0);
    // Listed under its name the next time the sets are read.
    ASSERT_EQ(ReadScannerSet(129, &GlobalErrorInfo), 1);
    // Set 129 is 0x81, user set 1; the name now comes from the device and no longer from the file.
    EXPECT_EQ(ScannerSet.Name(), name);
}
