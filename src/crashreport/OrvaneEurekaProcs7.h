// The crash-report unit: which failures are never reported, how each reported failure is shown
// and sent (read afresh from "ErrorReporting.ini" at every failure), and the custom fields that
// tell the report's receiver who was logged in.
#pragma once

#include "crash/Failure.h"
#include "crashreport/TOvCustomErrorInfo.h"

#include <QString>
#include <QStringList>
#include <typeindex>
#include <typeinfo>
#include <vector>

namespace config {
struct SearchEnvironment;
}

// Exception classes compared exactly: a class derived from a listed one is not listed.
class TExceptionClassList {
public:
    bool Contains(const std::type_info& exceptionClass) const;
    void Add(const std::type_info& exceptionClass);
    int Count() const { return static_cast<int>(classes_.size()); }

private:
    std::vector<std::type_index> classes_;
};

// The unit's variables. The unit starts before the program's main code (or at the first use of
// any of them, whichever comes first) and ends after it.
QStringList& ErrorFieldNames();
QStringList& ErrorFieldValues();
TOvCustomErrorInfo& CustomErrorInfo();
TExceptionClassList& UnreportedExceptionClasses();
QString& ErrorReportAgencyName();
QString& ErrorReportProgramName();

// Adds the class unless it is listed already.
void AddUnreportedExceptionClass(const std::type_info& exceptionClass);
template <class E> void AddUnreportedExceptionClass()
{
    AddUnreportedExceptionClass(typeid(E));
}

// The exception-notification handler.
void ConfigureErrorReport(crash::Failure& failure, bool& handle);
// The same, with the search for the suite's configuration file made in the given surroundings.
void ConfigureErrorReport(
    crash::Failure& failure, bool& handle, const config::SearchEnvironment& environment);

// The custom-web-fields handler.
void AddErrorReportWebFields(QStringList& fields);

// The built-in endpoints, used when "ErrorReporting.ini" does not name others.
namespace errorreport {
inline const QString supportAddress = QStringLiteral("support@wardline.example");
inline const QString senderAddress = QStringLiteral("noreply@wardline.example");
inline const QString mailHost = QStringLiteral("mail.wardline.example");
// Without a scheme: each web sender uses its own (http, https or ftp).
inline const QString receiverUrl = QStringLiteral("reports.wardline.example/crash-reports/");
inline const QString archivePassword = QStringLiteral("{6B1E0F93-4D27-4C8A-B5E2-91A7C3D05F68}");
} // namespace errorreport
