// Fuzz entry point: a clone file as QZ_Config reads it. The first byte chooses the form of the
// file: bit 0 clear, the rest of the input is the file as it stands (the preview and the checks
// of the header); bit 0 set, the rest is the header's 256 bytes followed by the firmware text,
// and the file is completed around them (empty sections, its length and checksum made right),
// then programmed into a simulated device, which reads its header lines against the device and
// its sections.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "DeviceModel.h"
#include "DeviceProfile.h"
#include "FuzzScratch.h"
#include "clone/CloneCommands.h"
#include "clone/CloneFile.h"
#include "link/MainLoopState.h"
#include "link/fuzz/AnswerScenarios.h"
#include "link/fuzz/ScriptedDevice.h"
#include "texts/DatenPfad.h"
#include "texts/Prompts.h"

using namespace clonefile;

namespace {

void Require(bool condition)
{
    if (!condition) std::abort();
}

// Confirms every question and chooses the clone file in the file dialog.
class ClonePrompts final : public Prompts {
public:
    std::string file;
    MsgResult MessageBox(MsgKind, const std::u16string&, const std::u16string&, MsgButtons) override
    {
        return MsgResult::Ok;
    }
    bool OpenFileName(const FileDialogRequest&, std::string& path) override
    {
        path = file;
        return true;
    }
    bool SaveFileName(const FileDialogRequest&, std::string&) override { return false; }
    bool ShellOpen(const std::string&) override { return false; }
};

std::vector<std::u16string> MemoLines;

// The preview and the header checks of a file as it stands.
void ReadAsItStands(const std::string& path)
{
    MemoLines.clear();
    PreviewCloneHeader(path);
    for (const std::u16string& line : MemoLines) Require(line.size() < kHeaderSize);
    uint8_t header[kHeaderSize] = {};
    if (!CheckCloneHeader(path, header)) return;
    Require(header[0] == 'V' && header[1] == 'F');
    Require(std::memcmp(header + kMarkerOffset, kMarker, 4) == 0);
    ParseCloneHeader(header);
    Require(CloneArticleNumber.size() <= 19);
}

// A whole clone file around the given header and firmware text.
std::vector<uint8_t> Completed(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> file(kFirmwareOffset, 0);
    std::copy_n(data, std::min<size_t>(size, kHeaderSize), file.begin());
    if (size > kHeaderSize) file.insert(file.end(), data + kHeaderSize, data + size);
    std::memcpy(file.data() + kMarkerOffset, kMarker, 4);
    const uint32_t length = uint32_t(file.size());
    for (int i = 0; i < 4; ++i) file[kLengthOffset + i] = uint8_t(length >> (8 * i));
    file[kChecksumOffset] = 0;
    uint8_t sum = 0;
    for (uint8_t b : file) sum = uint8_t(sum + b);
    file[kChecksumOffset] = uint8_t(0u - sum);
    return file;
}

void ProgramIntoDevice(const std::string& path)
{
    static ClonePrompts prompts;
    prompts.file = path;
    SetPrompts(&prompts);
    qzsim::DeviceModel model(qzsim::MakeProfile("standard"));
    fuzzdevice::ModelSource device(model);
    fuzzdevice::Attach(&device);
    // The program folder is the scratch folder: no loader there, so a run of it fails at once.
    SetAppFolder(FuzzScratchFolder());
    M_ProgramCloneClick();
    Require(MainFlags.PollingSuspended == 0);
    fuzzdevice::Attach(nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    fuzzdevice::ResetProgramState();
    CloneHeaderMemo.Clear = [] { MemoLines.clear(); };
    CloneHeaderMemo.Append = [](const std::u16string& line) { MemoLines.push_back(line); };
    CloneHeaderMemo.SetShown = [](bool) {};
    CloneFamilyValue = 0x20;
    CloneArticleNumber.clear();
    CloneArticleNumberCut = false;
    CloneFirmwareVersion = {};
    CloneLoaderVersion = {};
    const std::string path = FuzzScratchFolder() + "FUZZ.clns";
    if (data[0] & 1) {
        const std::vector<uint8_t> file = Completed(data + 1, size - 1);
        WriteFuzzFile("FUZZ.clns", file.data(), file.size());
        ReadAsItStands(path);
        ProgramIntoDevice(path);
    } else {
        WriteFuzzFile("FUZZ.clns", data + 1, size - 1);
        ReadAsItStands(path);
    }
    return 0;
}
