// The description of the running application that shared units read (the splash window takes
// its headings from it). One instance, ApplicationInfo, lives for the whole run.
#pragma once

#include <QString>
#include <QStringList>

class TOvApplicationInfo {
public:
    TOvApplicationInfo() = default;

    const QString& ReportTypeName() const { return FReportTypeName; }
    void setReportTypeName(const QString& value) { FReportTypeName = value; }
    const QString& LongName() const { return FLongName; }
    void setLongName(const QString& value) { FLongName = value; }
    const QString& ShortName() const { return FShortName; }
    void setShortName(const QString& value) { FShortName = value; }
    const QString& LongGroupName() const { return FLongGroupName; }
    void setLongGroupName(const QString& value) { FLongGroupName = value; }
    const QString& ReportNumberPrefix() const { return FReportNumberPrefix; }
    void setReportNumberPrefix(const QString& value) { FReportNumberPrefix = value; }
    const QString& ShortGroupName() const { return FShortGroupName; }
    void setShortGroupName(const QString& value) { FShortGroupName = value; }
    int Variation() const { return FVariation; }
    void setVariation(int value) { FVariation = value; }
    // The owned string list; the list itself cannot be replaced.
    QStringList& ConfigStrings() { return FConfigStrings; }
    const QStringList& ConfigStrings() const { return FConfigStrings; }
    const QString& HelpFileName() const { return FHelpFileName; }
    void setHelpFileName(const QString& value) { FHelpFileName = value; }

private:
    QString FReportTypeName;
    QString FLongName;
    QString FShortName;
    QString FLongGroupName;
    QString FReportNumberPrefix;
    QString FShortGroupName;
    int FVariation = 0;
    QStringList FConfigStrings;
    QString FHelpFileName;
};

// Created when the program loads, cleared and freed when it unloads.
extern TOvApplicationInfo* ApplicationInfo;
