// The text of a report: the sections that the failure's options ask for, in a fixed order.
#pragma once

#include "crash/Failure.h"

#include <QDateTime>
#include <QString>

namespace crash {

// The window that had the focus when the failure happened, and its focused control.
struct ActiveControls {
    QString formClass;
    QString formText;
    QString controlClass;
    QString controlText;
};
// Read on the user-interface thread only; elsewhere every entry says so.
ActiveControls activeControls(bool onUiThread);

struct ReportContext {
    QDateTime applicationStart;
    int failureNumber = 1;
    ActiveControls controls;
    QStringList handlerProblems; // what went wrong inside the reporter's handlers
};

QString reportText(const Failure& failure, const ReportContext& context);

// The report with the user's description of the steps appended, when the options ask for it.
QString withReproduceText(const QString& report, const QString& reproduceText, const Options& options);

} // namespace crash
