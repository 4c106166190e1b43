#include "link/MainLoopState.h"

TLinkState LinkState;
TMainFlags MainFlags;
int32_t StatusRefreshRequest = 0;
TMainWindowHooks MainWindowHooks;
