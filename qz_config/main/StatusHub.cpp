#include "main/StatusHub.h"

StatusHub& StatusHub::Instance()
{
    // Never destroyed: forms may still disconnect from it while the program is closing down.
    static StatusHub* const hub = new StatusHub;
    return *hub;
}
