// The settings component with values kept per program identifier (connection string, help file,
// log file), which a subclass looks up in the server's connection library.
#pragma once

#include "config/TOrvaneIni.h"

#include <QStringList>
#include <exception>
#include <functional>

class TOvCustomConfigInfo : public TOrvaneIni {
    Q_OBJECT
    Q_PROPERTY(bool SkipLookups READ SkipLookups WRITE SetSkipLookups STORED false)

public:
    // Asked in design mode after a failed lookup; true for Yes.
    using LookupErrorQuestion = std::function<bool(const QString& text)>;

    using TOrvaneIni::TOrvaneIni;

protected:
    // The value of column `AFieldName` in the program's row of the connection library; `ADefault`
    // when the row says to use the initial values; empty when the program has no row.
    virtual QString GetProgramValue(
        const QString& AProgramID, const QString& AFieldName, const QString& ADefault)
        = 0;

public:
    // The program's connection string with the overlay merged in; empty for an empty identifier or
    // while the configuration file gives no connection string.
    virtual QString GetConnectString(const QString& AProgramID);
    virtual QString GetHelpPath(const QString& AProgramID);
    virtual QString GetLogPath(const QString& AProgramID);
    // Fills the list with every program identifier of the connection library.
    virtual void GetProgramList(QStringList& APrograms) = 0;

    // True only in design mode with the process-wide skip-lookups flag set; a write sets the flag,
    // and only in design mode.
    bool SkipLookups() const;
    void SetSkipLookups(bool Value);

    // Called with a failed lookup. In design mode it asks whether to skip similar lookups (Yes
    // sets the flag) and swallows the failure: true. Otherwise it declines: false, and the caller
    // rethrows.
    bool HandleLookupError(const std::exception_ptr& failure);
    // Replaces the Yes/No message box of HandleLookupError.
    void setLookupErrorQuestion(LookupErrorQuestion question) { question_ = std::move(question); }

private:
    LookupErrorQuestion question_;
};
