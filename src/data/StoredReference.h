// A stored reference to another component of the same owner, kept by that component's name. Read
// while the owner loads, it is resolved when loading ends, so the named component may be made
// after the one that names it.
#pragma once

#include "platform/Component.h"
#include "platform/PropertyStream.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class TStoredReference {
public:
    // `AAssign` receives the named component; it raises when the component is of the wrong class.
    explicit TStoredReference(std::function<void(QObject*)> AAssign);

    // Takes the stored name (an identifier) and resolves it at once unless `AComponent` is loading.
    // Raises Exception for a value that is no identifier or a name the owner does not hold.
    void Read(const platform::Component& AComponent, const platform::StoredValue& AValue);
    // Resolves a name read while loading; the component's Loaded runs it.
    void Resolve(const platform::Component& AComponent);

    // The stored form of a reference to `ATarget`: its name; nothing when unset or unnamed.
    static std::optional<platform::StoredValue> Write(const QObject* ATarget);

private:
    std::function<void(QObject*)> FAssign;
    QString FPendingName;
};
