#pragma once
// Fault injection written on the command line: kind[,key=value...], keys cmd, id, skip, count,
// delay (ms), code, section, param, len. Kinds: no-answer, late, foreign, error, error-noparam,
// length64, short-report, short-status, unplug.
//   --fault no-answer,cmd=0x23,id=66      parameter 66 is never answered
//   --fault late,delay=12000              the first request is answered after 12 s
//   --fault unplug,skip=5,delay=3000      unplugged on the sixth request, back 3 s later
#include <string>

#include "DeviceModel.h"

namespace qzsim {

bool ParseFault(const std::string& spec, Fault& fault, std::string* error);
std::string FaultHelp();

}  // namespace qzsim
