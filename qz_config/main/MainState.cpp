#include "main/MainState.h"

int32_t WindowMode = 1;
TStatusBar* ActiveStatusBar = nullptr;
TStatusBar* LastStatusBar = nullptr;
int32_t IoModuleFlags = 0;
int32_t LastIoModuleFlags = 0;
int32_t StepState = 0;
TStatusLamps StatusLamps;
std::u16string StatusMessageList;
int32_t RLTeachReady = 0;
int32_t RLTeachReadyPrevious = 0;

void ResetMainState()
{
    WindowMode = 1;
    ActiveStatusBar = nullptr;
    LastStatusBar = nullptr;
    ResetMainLoopData();
    IoModuleFlags = LastIoModuleFlags = 0;
    StepState = 0;
    StatusLamps = TStatusLamps{};
    StatusMessageList.clear();
    RLTeachReady = RLTeachReadyPrevious = 0;
}
