#pragma once
// Fixtures of the configuration tests: images, files in their file form, a scratch folder.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "config/ConfigImage.h"

// The program-wide state that the configuration code touches, reset to a fresh start.
void ResetConfigGlobals();

// The texts of the staged program folder (English), so that lookups find real rows.
void UseStagedTexts();

// CurrentImage after SetImageDefaults, as a copy.
ConfigImage DefaultImage();

// The bytes of a configuration file of `image`: InFunc1/InFunc3 at their defaults stored as
// -1, the MAC id in its file form; `length` is 94,760 or 24,104 (or any other, cut or padded).
std::vector<uint8_t> FileBytes(const ConfigImage& image, size_t length = CONFIG_IMAGE_SIZE);

// A used function record built from the image's defaults.
FunctionRecord UsedRecord(const ConfigImage& image, int32_t mode = 1);

class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    std::filesystem::path Path(const std::string& name) const { return path_ / name; }
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const;

private:
    std::filesystem::path path_;
};
