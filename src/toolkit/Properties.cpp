#include "toolkit/Properties.h"

#include <QMetaClassInfo>

namespace toolkit {

QString className(const QObject* object)
{
    if (!object)
        return {};
    const QMetaObject* meta = object->metaObject();
    const int info = meta->indexOfClassInfo("ClassName");
    if (info >= 0)
        return QString::fromLatin1(meta->classInfo(info).value());
    QString name = QString::fromLatin1(meta->className());
    const qsizetype separator = name.lastIndexOf(QLatin1String("::"));
    return separator < 0 ? name : name.mid(separator + 2);
}

std::optional<QMetaProperty> findProperty(const QObject* object, const QString& name)
{
    if (!object)
        return std::nullopt;
    const QMetaObject* meta = object->metaObject();
    // From the most derived class down, so a subclass's property hides its base's.
    for (int i = meta->propertyCount() - 1; i >= 0; --i) {
        const QMetaProperty property = meta->property(i);
        if (QString::compare(QLatin1String(property.name()), name, Qt::CaseInsensitive) == 0)
            return property;
    }
    return std::nullopt;
}

bool hasProperty(const QObject* object, const QString& name)
{
    return findProperty(object, name).has_value();
}

QVariant propertyValue(const QObject* object, const QString& name)
{
    const auto property = findProperty(object, name);
    return property ? property->read(object) : QVariant();
}

bool setPropertyValue(QObject* object, const QString& name, const QVariant& value)
{
    const auto property = findProperty(object, name);
    return property && property->isWritable() && property->write(object, value);
}

QObject* objectProperty(const QObject* object, const QString& name)
{
    const auto property = findProperty(object, name);
    if (!property || !(property->metaType().flags() & QMetaType::PointerToQObject))
        return nullptr;
    return property->read(object).value<QObject*>();
}

} // namespace toolkit
