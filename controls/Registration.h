#pragma once
// The palette of controls that the library offers to form designers. Each
// control unit has a Register routine that files its class under a palette
// page; a designer plugin reads the list back.

#include "ControlsExport.h"

#include <QString>

#include <vector>

class QWidget;
struct QMetaObject;

struct TComponentClass {
    const QMetaObject* MetaObject = nullptr;
    QString IncludeFile;  // header a generated form includes
    QWidget* (*Create)(QWidget* parent) = nullptr;
};

struct TRegisteredComponent {
    QString Page;
    TComponentClass Class;
};

// Files the classes under `Page`; a class already registered is not added again.
P_TRW_TEST_XE_EXPORT void RegisterComponents(const QString& Page, const std::vector<TComponentClass>& Classes);
// Everything registered so far, in the order of registration.
P_TRW_TEST_XE_EXPORT std::vector<TRegisteredComponent> RegisteredComponents();
