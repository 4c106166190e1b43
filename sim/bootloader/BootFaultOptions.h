// Boot-loader faults written as text, for the simulator's command line:
//   kind[,index=0x30F7][,after=N][,reason=R][,status=S]
// kind: silence, abort, refuse, toggle, unplug.
#pragma once

#include <string>

#include "BootLoaderServer.h"

namespace qzsim {

bool ParseBootFault(const std::string& text, BootFaultPlan& plan, std::string* error);
std::string BootFaultHelp();

}  // namespace qzsim
