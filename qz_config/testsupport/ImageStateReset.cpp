#include "testsupport/ImageStateReset.h"

#include "config/ConfigImage.h"
#include "config/ConfigState.h"
#include "config/FunctionRows.h"
#include "texts/DatenPfad.h"
#include "texts/ShowError.h"
#include "transfer/Transfer.h"

void ResetImageAndTransferState()
{
    CurrentImage = ConfigImage{};
    SavedImage = ConfigImage{};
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
