#pragma once
// The control library as a package: its description and the registration of
// all its controls.

#include "ControlsExport.h"

#include <QString>

namespace P_trw_test_xe {
// "P_TRW_TEST_XE"
P_TRW_TEST_XE_EXPORT QString Description();
// Runs the Register routine of every control unit.
P_TRW_TEST_XE_EXPORT void RegisterPackage();
}  // namespace P_trw_test_xe
