#include "data/TOvMSQuery.h"

#include "platform/Exception.h"

namespace {

const QString IndexDefName = QStringLiteral("IndexDefs.Name");
const QString IndexDefFields = QStringLiteral("IndexDefs.Fields");

} // namespace

TOvCustomMSQuery::TOvCustomMSQuery(QObject* AOwner)
    : TOvRecordLocking<db::Query>(AOwner)
{
}

TOvMSQuery::TOvMSQuery(QObject* AOwner)
    : TOvCustomMSQuery(AOwner)
{
}

void TOvMSQuery::Loaded()
{
    TOvCustomMSQuery::Loaded();
    if (isDesigning())
        return;
    if (!FIndexDefs.isEmpty() || !FAutoLoadIndexDefs || !FIndexName.isEmpty() || !FTableName.isEmpty())
        throw Exception(
            QStringLiteral("TOvMSQuery '%1' must be converted to TOvMSSearchQuery").arg(objectName()));
}

void TOvMSQuery::readProperty(const platform::StoredProperty& property)
{
    const bool isName = property.name.compare(IndexDefName, Qt::CaseInsensitive) == 0;
    const bool isFields = property.name.compare(IndexDefFields, Qt::CaseInsensitive) == 0;
    if (!isName && !isFields) {
        TOvCustomMSQuery::readProperty(property);
        return;
    }
    if (property.value.isIdentifier())
        throw Exception(QStringLiteral("Invalid property value: ") + property.name);
    if (isName || FIndexDefs.isEmpty())
        FIndexDefs.append(TIndexDef {});
    (isName ? FIndexDefs.last().Name : FIndexDefs.last().Fields) = property.value.value();
}

platform::PropertyStream TOvMSQuery::writeProperties() const
{
    platform::PropertyStream properties = TOvCustomMSQuery::writeProperties();
    if (!FAutoLoadIndexDefs)
        properties.append({ QStringLiteral("AutoLoadIndexDefs"), platform::StoredValue::boolean(false) });
    for (const TIndexDef& definition : FIndexDefs) {
        properties.append({ IndexDefName, platform::StoredValue::text(definition.Name) });
        properties.append({ IndexDefFields, platform::StoredValue::text(definition.Fields) });
    }
    return properties;
}
