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

// Hands back the window that was set before, so a caller can restore it; an empty one turns the
// wait message off.
DeviceWaitWindow SetDeviceWaitWindow(DeviceWaitWindow window) { return std::exchange(waitWindow, std::move(window)); }

void ShowWaitForDevice(const std::u16string& text)
{
    if (waitWindow) waitWindow(text);
}

void ReadParameterVersion(ErrorInfo* err)
{
    // Failure is no error for the caller: the default version stands in and the code is cleared,
    // because UploadConfiguration goes on only while err->code is 0.
    if (!ReadParamVersionOfDevice(&DeviceParamVersion, err)) {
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
