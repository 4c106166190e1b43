// The texts of the loader's error codes, in English and German.
#pragma once

#include <cstdint>
#include <string>

namespace fwldr {

// The heading of the code's class and the text of its number, as printed by
// the error reporter (without its leading line end and the key prompt).
// hexErrorLine fills the text of a damaged HEX file.
std::string ErrorText(uint16_t code, bool english, uint64_t hexErrorLine = 0);

// Everything the error reporter prints before it waits for a key.
std::string ErrorReportText(uint16_t code, bool english, uint64_t hexErrorLine = 0);

}  // namespace fwldr
