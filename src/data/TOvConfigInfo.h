// The configuration-info component of the suite's programs: per-program connection strings, help
// files and log files from the connection library table "ConnectLib" of the configuration
// database, read over a short-lived connection of its own at every call.
#pragma once

#include "config/TOvCustomConfigInfo.h"

class TOvConfigInfo : public TOvCustomConfigInfo {
    Q_OBJECT
    Q_PROPERTY(QString OvVersion READ OvVersion)

public:
    using TOvCustomConfigInfo::TOvCustomConfigInfo;

    QString OvVersion() const { return QStringLiteral("2.1"); }

    // Replaces the list's contents with every program identifier of the library, in the
    // server's ascending order; leaves it untouched when the query fails before it has opened.
    void GetProgramList(QStringList& APrograms) override;

protected:
    // The program's value of column `AFieldName`; `ADefault` when its row sets "UseInitial";
    // empty when it has no row. Failures go to HandleLookupError.
    QString GetProgramValue(
        const QString& AProgramID, const QString& AFieldName, const QString& ADefault) override;
};
