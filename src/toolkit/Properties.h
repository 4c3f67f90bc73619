// Run-time access to published properties by name and to class names, the way the themed base
// classes look at components they do not know: QMetaObject properties, names compared without
// regard to case.
#pragma once

#include <QMetaProperty>
#include <QObject>
#include <QString>
#include <QVariant>
#include <optional>

namespace toolkit {

// The class name a component answers to: its Q_CLASSINFO("ClassName", ...) when it declares
// one, else its C++ class name without namespaces.
QString className(const QObject* object);

std::optional<QMetaProperty> findProperty(const QObject* object, const QString& name);
bool hasProperty(const QObject* object, const QString& name);
// The value, or an invalid QVariant when there is no such property.
QVariant propertyValue(const QObject* object, const QString& name);
// False when there is no such writable property or the value does not fit.
bool setPropertyValue(QObject* object, const QString& name, const QVariant& value);
// An object-valued property (a pointer to a QObject); null when absent or unset.
QObject* objectProperty(const QObject* object, const QString& name);

template <typename T> std::optional<T> typedProperty(const QObject* object, const QString& name)
{
    const QVariant value = propertyValue(object, name);
    if (!value.isValid() || !value.canConvert<T>())
        return std::nullopt;
    return value.value<T>();
}

} // namespace toolkit
