#include "data/DataSetHelpers.h"

#include "db/Connection.h"
#include "db/DataSet.h"
#include "db/Query.h"
#include "platform/Exception.h"
#include "toolkit/ScreenCursor.h"

#include <QStringList>
#include <memory>

namespace {

bool isBlank(QChar c)
{
    return c.unicode() >= 1 && c.unicode() <= u' ';
}

// The list of a comma text: "," separates, so do unquoted blanks; a name in double quotes may hold
// blanks and commas ("" inside stands for one quote); a "," at the very end adds an empty name.
QStringList splitCommaText(const QString& text)
{
    QStringList names;
    qsizetype at = 0;
    const auto skipBlanks = [&] {
        while (at < text.size() && isBlank(text[at]))
            ++at;
    };
    skipBlanks();
    while (at < text.size()) {
        QString name;
        if (text[at] == u'"') {
            for (++at; at < text.size(); ++at) {
                if (text[at] == u'"') {
                    if (at + 1 < text.size() && text[at + 1] == u'"') {
                        ++at;
                    } else {
                        ++at;
                        break;
                    }
                }
                name += text[at];
            }
        } else {
            const qsizetype start = at;
            while (at < text.size() && !isBlank(text[at]) && text[at] != u',')
                ++at;
            name = text.mid(start, at - start);
        }
        names.append(name);
        skipBlanks();
        if (at < text.size() && text[at] == u',') {
            if (at + 1 == text.size())
                names.append(QString());
            ++at;
            skipBlanks();
        }
    }
    return names;
}

QVariant arrayElement(const QVariant& values, qsizetype index)
{
    if (values.typeId() != QMetaType::QVariantList && values.typeId() != QMetaType::QStringList)
        throw Exception(QStringLiteral("Variant is not an array"));
    const QVariantList elements = values.toList();
    if (index >= elements.size())
        throw Exception(QStringLiteral("Variant or safe array index out of bounds"));
    return elements[index];
}

void reopen(db::DataSet& dataSet, const QString& paramNames, const QStringList& names, const QVariant& values)
{
    dataSet.close();
    if (names.size() == 1) {
        dataSet.paramByName(paramNames).setValue(values);
    } else {
        for (qsizetype i = 0; i < names.size(); ++i)
            dataSet.paramByName(names[i]).setValue(arrayElement(values, i));
    }
    dataSet.open();
}

} // namespace

void ReopenDataSets(const QList<db::DataSet*>& ADataSets, const QString& AParamNames, const QVariant& AValues)
{
    const QStringList names = splitCommaText(QString(AParamNames).replace(u';', u','));
    const toolkit::HourglassCursor hourglass;
    for (db::DataSet* dataSet : ADataSets) {
        try {
            reopen(*dataSet, AParamNames, names, AValues);
        } catch (Exception& failure) {
            failure.setMessage(failure.message() + QLatin1String("\nDataSet: ") + dataSet->objectName());
            throw;
        }
    }
}

void ReopenDataSet(db::DataSet* ADataSet, const QString& AParamNames, const QVariant& AValues)
{
    ReopenDataSets({ ADataSet }, AParamNames, AValues);
}

QVariant LookupValue(db::Connection& AConnection, const QString& ASQL, const QVariantList& AParams)
{
    const std::unique_ptr<db::Query> query(AConnection.createDataSet());
    query->setReadOnly(true);
    query->setSQLText(ASQL);
    const qsizetype assigned = std::min<qsizetype>(AParams.size(), query->params().count());
    for (qsizetype i = 0; i < assigned; ++i)
        query->params().at(static_cast<int>(i)).setValue(AParams[i]);
    query->open();
    if (query->fieldCount() == 0)
        return {};
    return query->field(0).value();
}
