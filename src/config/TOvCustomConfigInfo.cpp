#include "config/TOvCustomConfigInfo.h"

#include "config/ConnectionString.h"
#include "platform/Exception.h"

#include <QMessageBox>

namespace {

// Shared by every instance; it only ever matters inside a designer.
bool skipLookupsFlag = false;

bool askWithMessageBox(const QString& text)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), text, QMessageBox::Yes | QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

} // namespace

QString TOvCustomConfigInfo::GetConnectString(const QString& AProgramID)
{
    const QString connectionString = ConnectionString();
    if (connectionString.isEmpty() || AProgramID.isEmpty())
        return {};
    const QString programValue = GetProgramValue(AProgramID, QStringLiteral("ConnString"), connectionString);
    if (programValue.isEmpty())
        return programValue;
    return ApplyConnectionStringOverlay(programValue, ConnectionStringOverlay());
}

QString TOvCustomConfigInfo::GetHelpPath(const QString& AProgramID)
{
    if (ConnectionString().isEmpty() || AProgramID.isEmpty())
        return {};
    return GetProgramValue(AProgramID, QStringLiteral("HelpFile"), HelpFilePath());
}

QString TOvCustomConfigInfo::GetLogPath(const QString& AProgramID)
{
    if (ConnectionString().isEmpty() || AProgramID.isEmpty())
        return {};
    return GetProgramValue(AProgramID, QStringLiteral("LogFile"), LogFilePath());
}

bool TOvCustomConfigInfo::SkipLookups() const
{
    return isDesigning() && skipLookupsFlag;
}

void TOvCustomConfigInfo::SetSkipLookups(bool Value)
{
    if (isDesigning())
        skipLookupsFlag = Value;
}

bool TOvCustomConfigInfo::HandleLookupError(const std::exception_ptr& failure)
{
    if (!isDesigning())
        return false;
    const QString text = QStringLiteral("Exception") + QStringLiteral(": ") + messageOf(failure)
        + QStringLiteral("\n\nDo you want to skip similar lookup operations?");
    if ((question_ ? question_ : askWithMessageBox)(text))
        skipLookupsFlag = true;
    return true;
}
