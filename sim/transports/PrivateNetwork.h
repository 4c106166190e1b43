#pragma once
// A network of the test's own: moves the calling thread (and every thread and process it starts
// afterwards) into a new network namespace with the loopback device up, the device's address
// added to it, and the kernel's own echo replies switched off, so that only the simulator
// answers echo requests. Nothing leaves the namespace.

#include <string>

namespace qzsim {

// Empty on success, else why it cannot be done here (no root, namespaces not allowed ...).
std::string EnterPrivateNetwork(const char* deviceAddress);

}  // namespace qzsim
