// Reading the reference geometry back from the device after a setup.
#include "ByteOrder.h"
#include "transfer/HeaderParams.h"
#include "transfer/LinkAccess.h"
#include "transfer/Transfer.h"

int32_t ReadSetupGeometry(ErrorInfo* err, int readFlag)
{
    err->code = 0;
    if (!readFlag) return CurrentImage.Header.VertDistance;
    if (!WaitPendingStatusAnswer()) SetErrorFields(err, 4, KIND_ERROR, ERR_HOST, 0);
    // Vertical distance, reference angle and reference tool length, each as its low byte
    // and its high part.
    for (int16_t i = 28; i <= 33 && err->code == 0; ++i) {
        uint8_t value[4] = {};
        if (ReadDeviceParameter(HeaderParamIds[i], 4, value, err))
            StoreHeaderParam(i, qzplatform::GetI32(value), &CurrentImage.Header);
    }
    if (err->code != 0) {
        ShowError(*err);
        return 0;
    }
    return CurrentImage.Header.VertDistance;
}
