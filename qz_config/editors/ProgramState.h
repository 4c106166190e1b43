#pragma once
// State that the settings dialog shares with the function and cluster editors and the main
// window.
#include <cstdint>

#include "config/ConfigImage.h"
#include "texts/ErrorInfo.h"

constexpr int kEditBufferRecords = 4;

// Up to four function records being edited (the function editor uses the first).
extern FunctionRecord EditBuffer[kEditBufferRecords];
static_assert(sizeof(FunctionRecord) * kEditBufferRecords == 736);
// The function (or cluster base) being edited; -1 for a new one.
extern int32_t EditFunctionNumber;
// Set to 1 by the function or cluster editor when it stored into CurrentImage.
extern int32_t EditorStoredFlag;
// 1 while the settings dialog's switch into manual mode runs, manual mode included.
extern int32_t ManualModeRequest;
// 1 while the settings dialog runs opened from manual mode: its changes are saved on closing
// without a question.
extern int32_t OpenedFromManualMode;
// The error of the settings dialog's saves and read-backs.
extern ErrorInfo SaveErrorInfo;
// The page to which the settings dialog's page change returns.
extern int32_t LastSettingsPage;

// Limit of listed functions beyond which no new function may be created.
constexpr int kNewFunctionLimit = 508;
