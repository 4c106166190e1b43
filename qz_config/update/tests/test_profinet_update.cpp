// The PROFINET module update: the block table of images of every size, reading the file,
// the transfer against the simulated module (in order, time-outs on the test clock, a fault at
// block n ends it there), and the menu command's messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LinkFixture.h"
#include "MemoryMap.h"
#include "StagedTexts.h"
#include "TextFixture.h"
#include "TransferFixture.h"
#include "link/DeviceIdentity.h"
#include "link/MainLoopState.h"
#include "system/SystemService.h"
#include "texts/Conversions.h"
#include "texts/ShowError.h"
#include "update/LoaderRuns.h"
#include "update/ProfinetUpdate.h"

namespace {

// Values run from 1 to 251 and repeat. Without zeros, image bytes cannot be mistaken for padding,
// and since 251 is no multiple of 54, neighbouring blocks differ and a swapped block would show.
TpsImage Image(size_t length)
{
    TpsImage image;
    image.Length = uint32_t(length);
    image.Data.resize(length);
    for (size_t i = 0; i < length; ++i) image.Data[i] = uint8_t(i % 251 + 1);  // never zero
    return image;
}

uint32_t Word(const DeviceMessage& m)
{
    // The block word is stored low byte first, with the number below and the top bit marking the
    // last block. Block 18 as the last is 0x80000012, sent as 12 00 00 80.
    return uint32_t(m[5]) | uint32_t(m[6]) << 8 | uint32_t(m[7]) << 16 | uint32_t(m[8]) << 24;
}

TEST(TpsBlocks, EveryImageSizeMakesItsBlockTable)
{
    // A block carries 54 image bytes, and an empty image still makes one block. For 1 MiB, 19418
    // full blocks hold 1048572 bytes and 4 remain for the last. The listed progress fits block
    // number times 100 divided by the count of full blocks: 55 bytes have one full block, so block
    // 1 shows 100, while 108 bytes have two and it shows 50.
    struct Case {
        size_t length;
        uint32_t blocks;
        uint32_t lastBytes;         // image bytes in the last block
        std::vector<int> progress;  // before each block (empty: not listed)
    };
    const Case cases[] = {
        {0, 1, 0, {0}},       {40, 1, 40, {0}},      {54, 1, 54, {0}},
        {55, 2, 1, {0, 100}}, {108, 2, 54, {0, 50}}, {1048576, 19419, 4, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        const TpsImage image = Image(c.length);
        ASSERT_EQ(TpsBlockCount(image), c.blocks);
        std::vector<uint8_t> joined;
        int previous = -1;
        for (uint32_t b = 0; b < c.blocks; ++b) {
            uint16_t timeout = 0;
            const DeviceMessage m = MakeTpsImageBlock(image, b, &timeout);
            const bool last = b + 1 == c.blocks;
            ASSERT_EQ(m[1], 0xBB);
            ASSERT_EQ(m[2], 0x0E);
            // The length of 59 covers the byte at 4, the four bytes of the block word and 54 data
            // bytes, ending at byte 62. A short last block keeps this length and is filled up with
            // zeros.
            ASSERT_EQ(m[3], 59);
            ASSERT_EQ(m[4], 1);
            ASSERT_EQ(Word(m), b | (last ? 0x80000000u : 0u));
            ASSERT_EQ(timeout, last ? 60000 : 10000);
            const uint32_t bytes = last ? c.lastBytes : 54;
            // Only the image bytes are collected, so the comparison after the loop proves that no
            // byte is lost, doubled or moved between blocks.
            joined.insert(joined.end(), m.bytes + 9, m.bytes + 9 + bytes);
            for (size_t i = 9 + bytes; i < 63; ++i) ASSERT_EQ(m[i], 0) << "padding byte " << i;
            const int p = TpsProgress(image, b);
            // The progress may stand still between blocks but must not go back; the start value of
            // -1 lets the first block report 0.
            ASSERT_GE(p, previous);
            ASSERT_LE(p, 100);
            previous = p;
            if (!c.progress.empty()) {
                EXPECT_EQ(p, c.progress[b]);
            }
        }
        EXPECT_EQ(joined, image.Data);
        if (c.length == 1048576) {
            EXPECT_EQ(previous, 100);
        }
    }
}

TEST(TpsFile, ReadWholeFileTakesUpTo1MiBAndRefusesMore)
{
    TempFolder folder;
    struct Case {
        size_t length;
        int result;
    };
    for (const Case c : {Case{0, 1}, Case{54, 1}, Case{1048576, 1}, Case{1048577, 0}}) {
        SCOPED_TRACE(c.length);
        const std::string path = folder.Path() + "image.IMG";
        std::string bytes(c.length, '\0');
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7);
        WriteBytes(path, bytes);
        TpsImage image;
        // The 99 shows that a refused file sets the length to 0 instead of leaving the old value.
        // An empty file is accepted, and 1048577 is one byte over the limit.
        image.Length = 99;
        ASSERT_EQ(ReadWholeFile(path, image), c.result);
        EXPECT_EQ(image.Length, c.result ? c.length : 0u);
        if (c.result) {
            EXPECT_EQ(std::string(image.Data.begin(), image.Data.end()), bytes);
        }
    }
    TpsImage image;
    EXPECT_EQ(ReadWholeFile("", image), 0);
    EXPECT_EQ(ReadWholeFile(folder.Path() + "missing.IMG", image), 0);
    // On Linux a folder can be opened for reading and only the read fails, so a successful open
    // does not prove that there is a file.
    EXPECT_EQ(ReadWholeFile(folder.Path(), image), 0);  // a folder is no image
}

class TpsTransfer : public LinkFixture {
protected:
    qzsim::DeviceProfile Profile() override { return qzsim::MakeProfile(profileName); }
    void SetUp() override
    {
        UseStagedTexts();
        // The window is a member of the fixture. The previous one is kept and put back in
        // TearDown, or the global pointer would refer to a destroyed object.
        previousProgress = SetProgressWindow(&progress);
        LinkFixture::SetUp();
        LongOperationActive = 0;
    }
    void TearDown() override
    {
        LinkFixture::TearDown();
        SetProgressWindow(previousProgress);
        // The callbacks set by the derived fixture capture its this pointer, so they must not
        // outlive the test.
        DeviceReturnNote = {};
    }
    qzsim::SystemService& System() { return *model->Extension<qzsim::SystemService>(); }
    std::vector<uint32_t> BlocksReceived()
    {
        // The model is read under its lock, and the lambda returns the list by value, so the
        // caller can use it after the lock is released.
        return model->Locked(
            [](qzsim::DeviceModel& m) { return m.Extension<qzsim::SystemService>()->profinetBlocks(); });
    }
    TpsImage ModuleImage(size_t length, uint8_t major = 2, uint8_t minor = 2)
    {
        const uint8_t version[6] = {'V', major, minor, 0, 9, 0};
        const auto bytes = qzsim::fwmap::MakeProfinetImage(version, length);
        TpsImage image;
        image.Length = uint32_t(bytes.size());
        image.Data = bytes;
        return image;
    }
    void Fault(qzsim::FaultKind kind, uint16_t block)
    {
        qzsim::Fault f = MakeFault(kind, 0x0E);
        // The fault is tied to the block number without the top bit, so the last of three blocks
        // is named as 2, although its word is 0x80000002.
        f.objectId = block;
        AddFault(f);
    }

    std::string profileName = "profinet";
    RecordingProgress progress;
    ProgressWindow* previousProgress = nullptr;
};

TEST_F(TpsTransfer, EveryBlockGoesInOrderUnderTheProgressWindowAndTheModuleTakesTheImage)
{
    const TpsImage image = ModuleImage(1000);  // 19 blocks, 28 bytes in the last
    ErrorInfo error;
    // A stale error code is set beforehand to check that a successful transfer clears it.
    error.code = 5;
    MainFlags.PollingSuspended = 0;
    ASSERT_EQ(DownloadTpsImage(image, &error), 1);
    EXPECT_EQ(error.code, 0);
    const auto blocks = BlocksReceived();
    ASSERT_EQ(blocks.size(), 19u);
    for (uint32_t b = 0; b < 19; ++b) EXPECT_EQ(blocks[b], b | (b == 18 ? 0x80000000u : 0u));
    std::vector<uint8_t> padded = image.Data;
    // The module stores whole blocks: 19 times 54 is 1026 bytes, the 1000 of the image and 26
    // zeros.
    padded.resize(19 * 54, 0);
    EXPECT_EQ(model->Locked(
                  [](qzsim::DeviceModel& m) { return m.Extension<qzsim::SystemService>()->installedProfinetImage(); }),
              padded);
    // The progress before each block, each value once; the window is never set to 100 after the end.
    ASSERT_FALSE(progress.positions.empty());
    EXPECT_EQ(progress.positions.front(), 0);
    EXPECT_EQ(progress.positions.back(), 100);
    // Finding no equal neighbours means the window is updated only when the percentage changes.
    EXPECT_TRUE(std::adjacent_find(progress.positions.begin(), progress.positions.end()) == progress.positions.end());
    EXPECT_EQ(progress.captions, std::vector<std::u16string>{DiskText(119, false)});
    EXPECT_EQ(progress.activeWhileShown, 1);
    EXPECT_FALSE(progress.visible);
    EXPECT_EQ(LongOperationActive, 0);
    EXPECT_EQ(MainFlags.PollingSuspended, 0);
}

TEST_F(TpsTransfer, ASilentBlockEndsTheTransferAfterItsTimeOutOnTheTestClock)
{
    struct Case {
        uint16_t silentBlock;
        uint32_t minMs, maxMs;
    };
    // 3 blocks: block 1 waits 10 s, the last block 60 s.
    for (const Case c : {Case{1, 10000, 59999}, Case{2, 60000, 200000}}) {
        SCOPED_TRACE(c.silentBlock);
        // Without this the fault on block 1 would still be active and end the second round before
        // it reaches block 2.
        model->ClearFaults();
        Fault(qzsim::FaultKind::NoAnswer, c.silentBlock);
        // The test clock runs only while step is set, so a wait of 60 s takes no real minute. The
        // upper limit of 59999 in the first case proves that a middle block does not get the long
        // time-out of the last one. The 150 bytes make blocks of 54, 54 and 42.
        step = 100;
        const uint32_t before = now.load();
        ErrorInfo error;
        EXPECT_EQ(DownloadTpsImage(ModuleImage(150), &error), 0);
        const uint32_t elapsed = now.load() - before;
        step = 0;
        EXPECT_EQ(error.code, 11);
        EXPECT_EQ(error.section, ERR_COMM);
        EXPECT_GE(elapsed, c.minMs);
        EXPECT_LE(elapsed, c.maxMs);
        // The simulated device works beside the test, so its list may lag behind the return of the
        // transfer. A silent block is received and only its answer is missing, hence one more
        // entry than its number.
        ASSERT_TRUE(Eventually([&] { return BlocksReceived().size() >= c.silentBlock + 1u; }));
        const auto blocks = BlocksReceived();
        EXPECT_EQ(blocks.back() & 0xFFFF, c.silentBlock);  // nothing sent after the silent block
        EXPECT_EQ(MainFlags.PollingSuspended, 0);
        EXPECT_FALSE(progress.visible);
    }
}

TEST_F(TpsTransfer, AnErrorAnswerAtBlockNStopsThereWithTheDevicesError)
{
    // Code, section and parameter get distinct values, so an error whose fields were mixed up or
    // replaced on the way would be noticed.
    qzsim::Fault f = MakeFault(qzsim::FaultKind::ErrorAnswer, 0x0E);
    f.objectId = 3;
    f.code = 44;
    f.section = 3;
    f.parameter = 7;
    AddFault(f);
    ErrorInfo error;
    EXPECT_EQ(DownloadTpsImage(ModuleImage(1000), &error), 0);
    EXPECT_EQ(error.code, 44);
    EXPECT_EQ(error.section, 3);
    EXPECT_EQ(error.parameter, 7);
    ASSERT_TRUE(Eventually([&] { return BlocksReceived().size() >= 3u; }));
    EXPECT_EQ(BlocksReceived().size(), 3u);  // blocks 0 to 2; the refused one never reached the module
    // An incomplete image must not make the module restart.
    EXPECT_EQ(
        model->Locked([](qzsim::DeviceModel& m) { return m.Extension<qzsim::SystemService>()->profinetRestarts(); }),
        0u);
}

class TpsWithoutModule : public TpsTransfer {
public:
    // The name is set in the constructor because SetUp, which runs later, brings up the device
    // from Profile().
    TpsWithoutModule() { profileName = "standard"; }
};

TEST_F(TpsWithoutModule, TheDeviceRefusesTheFirstBlock)
{
    ErrorInfo error;
    EXPECT_EQ(DownloadTpsImage(ModuleImage(500), &error), 0);
    EXPECT_NE(error.code, 0);
    const size_t sent = model->Locked([](qzsim::DeviceModel& m) {
        // Counted are messages that arrived at the device, not blocks taken by a module. The image
        // of 500 bytes would need 10, so a count of one shows that the refusal ended the transfer
        // without a second try.
        return size_t(std::count_if(m.receivedMessages().begin(), m.receivedMessages().end(),
                                    [](const qzsim::SimMessage& s) { return s.command() == 0x0E; }));
    });
    EXPECT_EQ(sent, 1u);
}

class TpsCommand : public TpsTransfer {
protected:
    void SetUp() override
    {
        // The base goes online first. The callbacks and the cleared global error are set
        // afterwards, so notes and GlobalErrorInfo hold only what the command itself causes.
        TpsTransfer::SetUp();
        SetAppFolder(folder.Path());
        DeviceReturnNote.Show = [this](const std::u16string& text) { notes.push_back(text); };
        DeviceReturnNote.Hide = [this] { notes.push_back(u"hidden"); };
        GlobalErrorInfo = ErrorInfo{};
    }
    void TearDown() override
    {
        TpsTransfer::TearDown();
        UseStagedTexts();
    }
    size_t BlocksSent()
    {
        return model->Locked([](qzsim::DeviceModel& m) {
            return size_t(std::count_if(m.receivedMessages().begin(), m.receivedMessages().end(),
                                        [](const qzsim::SimMessage& s) { return s.command() == 0x0E; }));
        });
    }
    TempFolder folder;
    ScriptedPrompts prompts;
    std::vector<std::u16string> notes;
};

TEST_F(TpsCommand, ACancelledFileDialogTouchesNeitherDeviceNorMainLoop)
{
    MainFlags.PollingSuspended = 0;
    // An empty path stands for a dialog closed without a choice.
    prompts.AnswerFile("");
    ProfinetUpdateCommand();
    ASSERT_EQ(prompts.fileDialogs.size(), 1u);
    EXPECT_EQ(prompts.fileDialogs[0].folder, folder.Path() + "tps_fsw");
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].caption, u"Error");
    EXPECT_EQ(prompts.shown[0].text, u"No File selected!");
    EXPECT_EQ(prompts.shown[0].buttons, MsgButtons::Ok);
    EXPECT_EQ(BlocksSent(), 0u);
    EXPECT_TRUE(progress.positions.empty());
}

TEST_F(TpsCommand, AnUnreadableOrOverlongFileIsRefusedBeforeAnythingIsSent)
{
    const std::string big = folder.Path() + "tps_fsw/big.IMG";
    WriteBytes(big, std::string(1048577, 'x'));
    // Both files lead to the same message, so the user is not told whether the file was missing or
    // too long. The first is one byte over 1 MiB, the second is never written.
    for (const std::string& path : {big, folder.Path() + "tps_fsw/missing.IMG"}) {
        SCOPED_TRACE(path);
        prompts.Clear();
        prompts.AnswerFile(path);
        ProfinetUpdateCommand();
        ASSERT_EQ(prompts.shown.size(), 1u);
        EXPECT_EQ(prompts.shown[0].kind, MsgKind::Error);
        EXPECT_EQ(prompts.shown[0].text, SectionText(56, u"ERR_HOST", 80));
    }
    EXPECT_EQ(BlocksSent(), 0u);
}

TEST_F(TpsCommand, ASuccessfulUpdateWaitsForTheDeviceAndNamesTheFile)
{
    const TpsImage image = ModuleImage(300, 3, 1);
    const std::string path = folder.Path() + "tps_fsw/QZ9 TPS 3_1.IMG";
    WriteBytes(path, std::string(image.Data.begin(), image.Data.end()));
    prompts.AnswerFile(path);
    ProfinetUpdateCommand();
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].kind, MsgKind::Information);
    EXPECT_EQ(prompts.shown[0].caption, u"Information");
    // The message is compared whole, with its quotes and line breaks, so a change to the wording
    // has to be made here too.
    EXPECT_EQ(prompts.shown[0].text, u"Update of PROFINET-FW with file\n\"" + Utf8ToUtf16(path) + u"\"\nsuccessfull!");
    // The order matters: the note appears while the device is away and is hidden once it has
    // returned, each exactly once.
    EXPECT_EQ(notes, (std::vector<std::u16string>{StatText(65), u"hidden"}));
    // The device's identity was read again: block 30 reports the module's new version.
    EXPECT_EQ(TpsModulePresent, 1);
    EXPECT_EQ(TpsModuleInfo[43], 3);
    EXPECT_EQ(TpsModuleInfo[44], 1);
    EXPECT_EQ(TpsImagePath, path);
}

TEST_F(TpsCommand, AFailedBlockIsShownAndNoSuccessFollows)
{
    const TpsImage image = ModuleImage(300);
    const std::string path = folder.Path() + "tps_fsw/a.IMG";
    WriteBytes(path, std::string(image.Data.begin(), image.Data.end()));
    // No error code is set here, so the 1 expected below is the one MakeFault supplies, handed
    // through to GlobalErrorInfo. The 300 bytes make six blocks, and the third is refused.
    Fault(qzsim::FaultKind::ErrorAnswer, 2);
    prompts.AnswerFile(path);
    ProfinetUpdateCommand();
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].kind, MsgKind::Error);
    EXPECT_TRUE(notes.empty());  // no wait for the device
    EXPECT_EQ(GlobalErrorInfo.code, 1);
}

}  // namespace
