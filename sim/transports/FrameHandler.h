#pragma once
// What a transport of the simulator hands a received request frame to: the device's object
// server. The answer frame goes back over the same transport; an empty answer sends nothing.

#include <cstdint>
#include <functional>
#include <vector>

namespace qzsim {

using Frame = std::vector<uint8_t>;
using FrameHandler = std::function<Frame(const Frame& request)>;

}  // namespace qzsim
