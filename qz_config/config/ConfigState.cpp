/*
 * Holds the shared editing state, gives it its start values and derives the family flags from the
 * image's Variant setting. DeriveVariantFlags has to run again after Variant changes, because the
 * function list reads FamilyFlag10 and not the setting.
 */
#include "config/ConfigState.h"

#include "config/ConfigImage.h"
#include "config/FamilyState.h"
#include "config/FunctionRows.h"
#include "texts/DatenPfad.h"

int SaveToDeviceBarred = 0;
int SaveToFileBarred = 0;
int32_t TeachResultTarget = -1;
uint16_t TraceLineLimit = 0;
std::vector<std::u16string> ScannerNames;
int ScanningModeItemIndex = 0;

void DeriveVariantFlags()
{
    ConfigHeader& h = CurrentImage.Header;
    // As -1 has every bit set, it would otherwise pass for the small model and family 40 at once.
    if (h.Variant == -1) h.Variant = 0;
    if (h.Variant & VARIANT_SMALL_MODEL) {
        FamilyFlag10 = 1;
        CurrentImage.Functions[0].Used = 1;
    } else {
        FamilyFlag10 = 0;
    }
    FamilyFlag40 = (h.Variant & VARIANT_FAMILY_40) ? 1 : 0;
}

void SetSingleModeInputs(ConfigHeader& header)
{
    header.InFunc1 = 1;
    header.InFunc3 = 3;
}

void InitConfigState()
{
    CurrentDataPath.SourceKind = SOURCE_NONE;
    CurrentDataPath.FilePath = AppFolder + "CD_DATA/123456789012345.SP";
    CurrentDataPath.NewFile = 0;
    ScannerNames.clear();
    FunctionRows.clear();
    TeachResultTarget = -1;
    TraceLineLimit = 40;
    DeviceName.clear();
    VersionFlags = 0;
    DeviceParamVersion = 0;
    ProgramParamVersion = GetProgramParamVersion();
}
