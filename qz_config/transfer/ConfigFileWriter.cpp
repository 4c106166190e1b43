// Writing a configuration file: the image's bytes with three header settings in their file
// form, written to a temporary file beside the target and renamed over it, so that a failed
// or interrupted save never leaves a damaged file behind.
#include <vector>

#include "AtomicFile.h"
#include "transfer/LinkAccess.h"
#include "transfer/Transfer.h"

bool WriteConfigFile(const std::string& path, const ConfigImage& image)
{
    if (path.empty()) return false;
    ConfigImage fileForm = image;
    ConfigHeader& h = fileForm.Header;
    if (h.InFunc1 == InputFunctionDefaults[0]) h.InFunc1 = -1;
    if (h.InFunc3 == InputFunctionDefaults[2]) h.InFunc3 = -1;
    h.MacId = ConvertMacIdFileForm(h.MacId);
    std::vector<uint8_t> bytes(CONFIG_IMAGE_SIZE);
    ImageToBytes(fileForm, bytes.data());

    return qzplatform::WriteFileAtomically(path, bytes.data(), bytes.size());
}
