/*
 * Keeps one process-wide list of control classes, with a mutex held for each read and write;
 * readers get a copy, which later registrations don't change.
 */
#include "Registration.h"

#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>

namespace {
QMutex registryMutex;
std::vector<TRegisteredComponent>& Registry()
{
    static std::vector<TRegisteredComponent> registry;
    return registry;
}
}  // namespace

void RegisterComponents(const QString& Page, const std::vector<TComponentClass>& Classes)
{
    QMutexLocker lock(&registryMutex);
    auto& registry = Registry();
    for (const TComponentClass& cls : Classes) {
        // The meta object identifies a class, so its first page stays even if it is filed again
        // under another.
        const bool known = std::any_of(registry.begin(), registry.end(), [&](const TRegisteredComponent& r) {
            return r.Class.MetaObject == cls.MetaObject;
        });
        if (!known && cls.MetaObject && cls.Create) registry.push_back({Page, cls});
    }
}

std::vector<TRegisteredComponent> RegisteredComponents()
{
    QMutexLocker lock(&registryMutex);
    return Registry();
}
