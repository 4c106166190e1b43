#pragma once
// Symbol visibility of the control library: the library is built with hidden
// symbols and exports exactly what is marked here.

#include <QtCore/qglobal.h>

#if defined(P_TRW_TEST_XE_BUILDING)
#define P_TRW_TEST_XE_EXPORT Q_DECL_EXPORT
#else
#define P_TRW_TEST_XE_EXPORT Q_DECL_IMPORT
#endif
