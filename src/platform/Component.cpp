#include "platform/Component.h"

#include "platform/Exception.h"

#include <QMetaEnum>
#include <QMetaProperty>

namespace platform {

std::optional<bool> StoredValue::toBool() const
{
    if (!isIdentifier())
        return {};
    if (value_.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (value_.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    return {};
}

namespace {

QList<Component*> ownedComponents(const QObject* owner)
{
    return owner->findChildren<Component*>(Qt::FindDirectChildrenOnly);
}

QVariant toVariant(const QMetaProperty& meta, const StoredValue& value)
{
    if (meta.isEnumType() && value.isIdentifier()) {
        bool ok = false;
        const int number = meta.enumerator().keyToValue(value.value().toUtf8().constData(), &ok);
        if (ok)
            return QVariant(number);
    } else if (meta.typeId() == QMetaType::Bool) {
        if (const std::optional<bool> flag = value.toBool())
            return QVariant(*flag);
    } else if (meta.typeId() == QMetaType::QString && !value.isIdentifier()) {
        return QVariant(value.value());
    }
    return {};
}

std::optional<StoredValue> toStoredValue(const QMetaProperty& meta, const QVariant& value)
{
    if (meta.isEnumType()) {
        const int number = value.toInt();
        if (number == meta.enumerator().value(0))
            return {};
        return StoredValue::identifier(QString::fromUtf8(meta.enumerator().valueToKey(number)));
    }
    if (meta.typeId() == QMetaType::Bool)
        return value.toBool() ? std::optional(StoredValue::boolean(true)) : std::nullopt;
    if (meta.typeId() == QMetaType::QString) {
        const QString text = value.toString();
        return text.isEmpty() ? std::nullopt : std::optional(StoredValue::text(text));
    }
    return {};
}

} // namespace

Component::Component(QObject* owner)
    : QObject(owner)
{
    if (const auto* component = qobject_cast<const Component*>(owner)) {
        loading_ = component->isLoading();
        designing_ = component->isDesigning();
    }
}

void Component::setDesigning(bool designing)
{
    designing_ = designing;
    for (Component* owned : ownedComponents(this))
        owned->setDesigning(designing);
}

void Component::beginLoading()
{
    loading_ = true;
}

void Component::endLoading()
{
    for (Component* owned : ownedComponents(this)) {
        if (owned->isLoading())
            owned->Loaded();
    }
    Loaded();
}

void Component::Loaded()
{
    loading_ = false;
}

void Component::readProperties(const PropertyStream& properties)
{
    for (const StoredProperty& property : properties)
        readProperty(property);
}

void Component::readProperty(const StoredProperty& property)
{
    const QMetaObject* meta = metaObject();
    for (int i = Component::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
        const QMetaProperty candidate = meta->property(i);
        if (QString::fromLatin1(candidate.name()).compare(property.name, Qt::CaseInsensitive) != 0)
            continue;
        const QVariant value = toVariant(candidate, property.value);
        if (!candidate.isWritable() || !value.isValid())
            throw Exception(QStringLiteral("Invalid property value: ") + property.name);
        candidate.write(this, value);
        return;
    }
    throw Exception(QStringLiteral("Property ") + property.name + QStringLiteral(" does not exist"));
}

PropertyStream Component::writeProperties() const
{
    PropertyStream properties;
    const QMetaObject* meta = metaObject();
    for (int i = Component::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        const QString name = QString::fromLatin1(property.name());
        if (!property.isWritable() || !property.isStored() || !isPropertyStored(name))
            continue;
        if (const std::optional<StoredValue> value = toStoredValue(property, property.read(this)))
            properties.append({ name, *value });
    }
    return properties;
}

bool Component::isPropertyStored(const QString&) const
{
    return true;
}

} // namespace platform
