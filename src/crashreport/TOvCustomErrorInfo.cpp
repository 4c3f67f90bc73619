#include "crashreport/TOvCustomErrorInfo.h"

TOvCustomErrorInfo::TOvCustomErrorInfo(QStringList* AFieldNames, QStringList* AFieldValues)
    : FOwnFieldLists(false)
    , FFieldNames(AFieldNames)
    , FFieldValues(AFieldValues)
{
}

TOvCustomErrorInfo::TOvCustomErrorInfo()
    : FOwnFieldLists(true)
    , FFieldNames(new QStringList)
    , FFieldValues(new QStringList)
{
}

TOvCustomErrorInfo::~TOvCustomErrorInfo()
{
    if (FOwnFieldLists) {
        delete FFieldNames;
        delete FFieldValues;
    }
}

qsizetype TOvCustomErrorInfo::indexOf(const QString& AFieldName) const
{
    const qsizetype at = indexOfName(*FFieldNames, AFieldName);
    return at >= 0 && at < FFieldValues->size() ? at : -1;
}

QString TOvCustomErrorInfo::GetFieldValue(const QString& AFieldName) const
{
    const qsizetype at = indexOf(AFieldName);
    return at >= 0 ? FFieldValues->at(at) : QString();
}

void TOvCustomErrorInfo::SetFieldValue(const QString& AFieldName, const QString& AFieldValue, int AMaxLength)
{
    QString value = trimBlanks(AFieldValue);
    if (AMaxLength > 0)
        value = value.left(AMaxLength);
    const qsizetype at = indexOf(AFieldName);
    if (at >= 0) {
        (*FFieldValues)[at] = value;
        return;
    }
    FFieldNames->append(AFieldName);
    FFieldValues->append(value);
}

QString trimBlanks(const QString& text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text.at(first).unicode() <= ' ')
        ++first;
    while (last > first && text.at(last - 1).unicode() <= ' ')
        --last;
    return text.mid(first, last - first);
}

qsizetype indexOfName(const QStringList& names, const QString& name)
{
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (names.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}
