/*
 * Gives the library's name and runs the Register routines of its three control units in turn.
 */
#include "P_trw_test_xe.h"

#include "RoundLed.h"
#include "TextEdit.h"
#include "ZnStringGrid.h"

namespace P_trw_test_xe {

QString Description() { return QStringLiteral("P_TRW_TEST_XE"); }

void RegisterPackage()
{
    Znstringgrid::Register();
    Roundled::Register();
    Textedit::Register();
}

}  // namespace P_trw_test_xe
