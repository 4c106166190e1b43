// State of the configuration transfer shared with the main window and the settings dialog.
#include <utility>

#include "texts/Conversions.h"
#include "texts/TextFormat.h"
#include "transfer/LinkAccess.h"

int LongOperationActive = 0;
uint16_t SaveResetState = 0;

namespace {
DeviceWaitWindow waitWindow;
}

DeviceWaitWindow SetDeviceWaitWindow(DeviceWaitWindow window) { return std::exchange(waitWindow, std::move(window)); }

void ShowWaitForDevice(const std::u16string& text)
{
    if (waitWindow) waitWindow(text);
}

void ReadParameterVersion(ErrorInfo* err)
{
    uint8_t value[4] = {};
    if (ReadDeviceParameter(66, 4, value, err)) {
        uint32_t v = static_cast<uint32_t>(value[0]) | (static_cast<uint32_t>(value[1]) << 8) |
                     (static_cast<uint32_t>(value[2]) << 16) | (static_cast<uint32_t>(value[3]) << 24);
        if ((v & 0xFF) == 0x29) v = (v & ~0xFFu) | 0x2B;
        DeviceParamVersion = v;
    } else {
        DeviceParamVersion = DefaultParamVersion;
        err->code = 0;
    }
    CheckVersionCompatibility(DeviceParamVersion, 1);
}

void ShowFileSaveError(const std::string& path)
{
    const std::u16string text = FormatText(SectionText(120, u"ERR_HOST", ERR_TXT_WIDTH), {Utf8ToUtf16(path)});
    GetPrompts().MessageBox(MsgKind::Error, u"", text, MsgButtons::Ok);
}
