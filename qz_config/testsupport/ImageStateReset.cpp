/*
 * Puts the program's global variables back to fixed starting values, so that one test does not see
 * what another left. The two functions cover separate sets of globals and neither calls the other,
 * so a test that needs both sets fresh calls both.
 */
#include "testsupport/ImageStateReset.h"

#include <algorithm>
#include <iterator>

#include "config/ConfigImage.h"
#include "config/ConfigState.h"
#include "config/FunctionRows.h"
#include "link/DeviceIdentity.h"
#include "link/HidTransport.h"
#include "link/MainLoopState.h"
#include "link/MessageQueue.h"
#include "link/VersionCheck.h"
#include "texts/DatenPfad.h"
#include "texts/ShowError.h"
#include "transfer/Transfer.h"

void ResetImageAndTransferState()
{
    CurrentImage = ConfigImage{};
    SavedImage = ConfigImage{};
    // Set on its own, not derived from the rows: it is 512 while FunctionRows is empty.
    FunctionCount = 512;
    LongOperationActive = 0;
    SaveResetState = 0;
    SaveToFileBarred = 0;
    SaveToDeviceBarred = 0;
    ErrorParamIndex = -1;
    ErrorEntryNumber = -1;
    GlobalErrorInfo = ErrorInfo{};
    FunctionRows.clear();
    CurrentDataPath = TDatenPfad{};
}

void ResetLinkAndIdentity()
{
    LinkState = TLinkState{};
    MainFlags = TMainFlags{};
    StatusRefreshRequest = 0;
    MainWindowHooks = TMainWindowHooks{};
    MessageQueue = TMessageQueue{};
    VersionFlags = 0;
    DeviceParamVersion = 0;
    ExtraHeaderParamCount = 0;
    DeviceFirmwareVersion = {};
    DeviceLoaderVersion = {};
    DeviceArticleCode = 0;
    DeviceHwCode = 0;
    TpsModulePresent = 0;
    std::fill(std::begin(TpsModuleInfo), std::end(TpsModuleInfo), 0);
    DeviceHwRevision[0] = DeviceHwRevision[1] = 0;
    DeviceName.clear();
    // By reference, so that the stored elements are emptied; the number of elements stays as it
    // is.
    for (auto& t : ControlUnitIdNumbers) t.clear();
    for (auto& t : ScannerIdNumbers) t.clear();
    DeviceTypeByte = 0;
    FamilyFlag30 = FamilyFlag40 = 0;
    DeviceIdentified = 0;
    DeviceIdentityComplete = 0;
    ResultToggleSupported = 0;
    ResetMainLoopData();
}
