// A view of the crash report's custom fields as named values, over two parallel lists of names
// and values that it either borrows or owns.
#pragma once

#include <QString>
#include <QStringList>

class TOvCustomErrorInfo {
public:
    // Uses the given lists and does not own them.
    TOvCustomErrorInfo(QStringList* AFieldNames, QStringList* AFieldValues);
    // Creates two empty lists and owns them.
    TOvCustomErrorInfo();
    ~TOvCustomErrorInfo();
    TOvCustomErrorInfo(const TOvCustomErrorInfo&) = delete;
    TOvCustomErrorInfo& operator=(const TOvCustomErrorInfo&) = delete;

    // The field's value, or empty; the name matches without regard to letter case.
    QString GetFieldValue(const QString& AFieldName) const;
    // Stores the value trimmed and, when AMaxLength > 0, cut to that many characters.
    void SetFieldValue(const QString& AFieldName, const QString& AFieldValue, int AMaxLength);

    QString PerNo() const { return GetFieldValue(QStringLiteral("OVPerNo")); }
    void SetPerNo(const QString& value) { SetFieldValue(QStringLiteral("OVPerNo"), value, 15); }
    QString UserName() const { return GetFieldValue(QStringLiteral("OVUserName")); }
    void SetUserName(const QString& value) { SetFieldValue(QStringLiteral("OVUserName"), value, 20); }
    QString FullName() const { return GetFieldValue(QStringLiteral("OVFullName")); }
    void SetFullName(const QString& value) { SetFieldValue(QStringLiteral("OVFullName"), value, 50); }
    QString AgencyName() const { return GetFieldValue(QStringLiteral("OVAgencyName")); }
    void SetAgencyName(const QString& value) { SetFieldValue(QStringLiteral("OVAgencyName"), value, 50); }
    QString AgencyAbbrev() const { return GetFieldValue(QStringLiteral("OVAgencyAbbrev")); }
    void SetAgencyAbbrev(const QString& value) { SetFieldValue(QStringLiteral("OVAgencyAbbrev"), value, 4); }
    QString State() const { return GetFieldValue(QStringLiteral("OVState")); }
    void SetState(const QString& value) { SetFieldValue(QStringLiteral("OVState"), value, 2); }

private:
    // Position of the name among the names when the values reach that far, else -1.
    qsizetype indexOf(const QString& AFieldName) const;

    bool FOwnFieldLists;
    QStringList* FFieldNames;
    QStringList* FFieldValues;
};

// Blanks and control characters removed at both ends, as the suite's text routines trim.
QString trimBlanks(const QString& text);
// Position of the first name equal to `name` without regard to letter case, or -1.
qsizetype indexOfName(const QStringList& names, const QString& name);
