#pragma once
// Program-wide state around the configuration being edited, and its start state.
#include <cstdint>
#include <string>
#include <vector>

#include "link/MainLoopState.h"  // StatusRefreshRequest

// Targets a later save may not use; set by loading and uploading, cleared by the main window.
extern int SaveToDeviceBarred;
extern int SaveToFileBarred;
// Where the next measured object angle goes; -1 when no teach result is expected.
extern int32_t TeachResultTarget;
// Lines that the trace display of manual mode keeps.
extern uint16_t TraceLineLimit;
// Scanner type names that the settings dialog offers; the last two are the user sets 0 and 1.
extern std::vector<std::u16string> ScannerNames;
// The selection of the scanning-mode group of the advanced options (0 normal,
// 1 vibration tolerant, 2 fast); the tolerance cells of the function list depend on it.
extern int ScanningModeItemIndex;

// The configuration's family from its Variant setting (-1 is taken as 0): FamilyFlag10 from
// bit 0 (and then function 0 is in use), FamilyFlag40 from bit 2; FamilyFlag30 is kept.
void DeriveVariantFlags();

// The small model in single mode (function 0 is no cluster) reads its inputs in their fixed
// meaning: input 1 code 1, input 3 code 3. Where an image is created or loaded, and where the
// settings dialog stores single mode.
struct ConfigHeader;
void SetSingleModeInputs(ConfigHeader& header);

// The start state, once at program start after the application folder is known: no data
// source, empty lists, no teach result expected, version state cleared.
void InitConfigState();
