#pragma once
// The one QApplication of a widget test executable: linking the `qz_qt_test_app` object library
// creates it before the first test and destroys it after the last, so that Qt releases its fonts.
#include <QApplication>

QApplication& TestApp();
