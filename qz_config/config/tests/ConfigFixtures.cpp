/*
 * Puts the program-wide configuration state into a known condition for tests and turns images into
 * files on disk. ResetConfigGlobals belongs first: SetImageDefaults leaves fields such as Mode of
 * unused records as they are, so DefaultImage repeats exactly only on a cleared CurrentImage. From
 * there an image goes through FileBytes and ScratchFolder::Write to become a file.
 */
#include "ConfigFixtures.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>

#include "config/ConfigState.h"
#include "config/FamilyState.h"
#include "config/FunctionRows.h"
#include "texts/DatenPfad.h"
#include "texts/KonfigCfg.h"
#include "texts/ShowError.h"
#include "texts/Texts.h"

void ResetConfigGlobals()
{
    std::memset(&CurrentImage, 0, sizeof CurrentImage);
    std::memset(&SavedImage, 0, sizeof SavedImage);
    FamilyFlag10 = FamilyFlag30 = FamilyFlag40 = 0;
    VersionFlags = 0;
    ProgramParamVersion = GetProgramParamVersion();
    DeviceParamVersion = 0;
    SaveToDeviceBarred = SaveToFileBarred = StatusRefreshRequest = 0;
    ScanningModeItemIndex = 0;
    // The tests read -1 in these two as nothing reported.
    ErrorParamIndex = -1;
    ErrorEntryNumber = -1;
    FunctionRows.clear();
    std::memset(FunctionRowIndex, 0, sizeof FunctionRowIndex);
    CurrentDataPath = TDatenPfad{};
}

void UseStagedTexts()
{
    const char* app = std::getenv("QZ_APP_DIR");
    SetAppFolder(app ? app : QZ_APP_ROOT);
    LanguageIndex = 0;
    BuildTextFolder();
}

ConfigImage DefaultImage()
{
    SetImageDefaults();
    return CurrentImage;
}

std::vector<uint8_t> FileBytes(const ConfigImage& image, size_t length)
{
    ConfigImage file = image;
    if (file.Header.InFunc1 == 1) file.Header.InFunc1 = -1;
    if (file.Header.InFunc3 == 3) file.Header.InFunc3 = -1;
    // Swaps 0 and 63, so the default MAC id 63 is written as 0.
    file.Header.MacId = ConvertMacIdFileForm(file.Header.MacId);
    std::vector<uint8_t> bytes(CONFIG_IMAGE_SIZE);
    ImageToBytes(file, bytes.data());
    // ImageToBytes needs room for the whole image, so the cut or zero padding has to come after
    // it.
    bytes.resize(length, 0);
    return bytes;
}

FunctionRecord UsedRecord(const ConfigImage& image, int32_t mode)
{
    FunctionRecord r{};
    // This clears Used and sets the default mode, so both are assigned afterwards.
    InitFunctionRecord(image.Header, r);
    r.Used = 1;
    r.Mode = mode;
    return r;
}

ScratchFolder::ScratchFolder()
{
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() / ("qz_config_test_" + std::to_string(rd()));
    std::filesystem::create_directories(path_);
}

ScratchFolder::~ScratchFolder()
{
    std::error_code ec;
    // Removal can fail in a folder without owner rights, so they are restored first.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(path_, ec);
}

std::string ScratchFolder::Write(const std::string& name, const std::vector<uint8_t>& bytes) const
{
    const auto p = Path(name);
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return p.string();
}
