/*
 * Gives the dialogs' shared editing variables their single definition and neutral start values.
 */
#include "editors/ProgramState.h"

FunctionRecord EditBuffer[kEditBufferRecords] = {};
int32_t EditFunctionNumber = -1;
int32_t EditorStoredFlag = 0;
int32_t LastSettingsPage = 0;
int32_t ManualModeRequest = 0;
int32_t OpenedFromManualMode = 0;
ErrorInfo SaveErrorInfo{};
