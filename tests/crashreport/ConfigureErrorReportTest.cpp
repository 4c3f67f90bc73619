// Which failures are reported, and the options and sending method set for each one from the
// settings file beside the suite's configuration file.
#include "TempFolder.h"
#include "config/ConfigFileSearch.h"
#include "crash/CrashReporter.h"
#include "crashreport/EDBEditError.h"
#include "crashreport/OrvaneEurekaProcs7.h"
#include "platform/FileSystem.h"
#include "platform/MountTable.h"

#include <QDir>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <optional>

namespace {

class NoMounts : public platform::MountTable {
public:
    QList<platform::Mount> mounts() const override { return {}; }
    bool isRemovable(const QString&) const override { return false; }
};

// The sending options that the settings file decides, compared as a whole.
struct Sending {
    QString mail, web, addresses, subject, message, from, host;
    int smtpPort;
    QString user, password, url, webUser, webPassword;
    int webPort;
    bool ssl;

    static Sending of(const crash::Options& o)
    {
        return { o.EMailSendMode, o.WebSendMode, o.EMailAddresses, o.EMailSubject, o.EMailMessage, o.SMTPFrom,
            o.SMTPHost, o.SMTPPort, o.SMTPUserID, o.SMTPPassword, o.SendHTTPURL, o.SendHTTPAuthLogin,
            o.SendHTTPAuthPassword, o.SendHTTPPort, o.SendHTTPSSL };
    }
    bool operator==(const Sending&) const = default;
};

void PrintTo(const Sending& s, std::ostream* out)
{
    *out << QStringList { s.mail, s.web, s.addresses, s.subject, s.message, s.from, s.host,
        QString::number(s.smtpPort), s.user, s.password, s.url, s.webUser, s.webPassword,
        QString::number(s.webPort), s.ssl ? QStringLiteral("ssl") : QStringLiteral("plain") }
                .join(QStringLiteral(" | "))
                .toStdString();
}

// What the reporter has before the handler runs, so that "unchanged" can be seen.
crash::Options reporterOptions(bool ssl)
{
    crash::Options o;
    o.EMailSendMode = QStringLiteral("PresetMail");
    o.WebSendMode = QStringLiteral("PresetWeb");
    o.EMailAddresses = QStringLiteral("preset@site.example");
    o.EMailSubject = QStringLiteral("preset subject");
    o.EMailMessage = QStringLiteral("preset message");
    o.SMTPFrom = QStringLiteral("preset-from@site.example");
    o.SMTPHost = QStringLiteral("preset-host");
    o.SMTPPort = 2525;
    o.SMTPUserID = QStringLiteral("preset-user");
    o.SMTPPassword = QStringLiteral("preset-password");
    o.SendHTTPURL = QStringLiteral("preset-url");
    o.SendHTTPAuthLogin = QStringLiteral("preset-login");
    o.SendHTTPAuthPassword = QStringLiteral("preset-web-password");
    o.SendHTTPPort = 8888;
    o.SendHTTPSSL = ssl;
    return o;
}

class ConfigureErrorReportTest : public ::testing::Test {
protected:
    ConfigureErrorReportTest()
    {
        environment_.fileSystem = std::make_shared<platform::RealFileSystem>();
        environment_.mountTable = std::make_shared<NoMounts>();
        environment_.programFolder = folder_.path() + QStringLiteral("/Orvane.App/Menu/");
        QDir().mkpath(environment_.programFolder);
    }

    void writeSuiteFile() const
    {
        folder_.write(QStringLiteral("Orvane.Cfg/Orvane.ini"), "[DataProvider]\nConnStr=x\n");
    }
    void writeSettings(const QByteArray& content) const
    {
        folder_.write(QStringLiteral("Orvane.Cfg/ErrorReporting.ini"), content);
    }

    crash::Failure configure(bool ssl, bool& handle) const
    {
        crash::Failure failure;
        failure.options = reporterOptions(ssl);
        handle = true;
        ConfigureErrorReport(failure, handle, environment_);
        return failure;
    }
    Sending configured(bool ssl = false) const
    {
        bool handle = false;
        const crash::Failure failure = configure(ssl, handle);
        EXPECT_TRUE(handle);
        return Sending::of(failure.options);
    }

    TempFolder folder_;
    config::SearchEnvironment environment_;
};

TEST_F(ConfigureErrorReportTest, MethodTableWithAndWithoutKeys)
{
    const Sending preset = Sending::of(reporterOptions(false));
    const auto with = [&](const std::function<void(Sending&)>& change) {
        Sending s = preset;
        change(s);
        return s;
    };
    const QString support = errorreport::supportAddress;
    const QString subject = QStringLiteral("Technical support from: ") + ErrorReportProgramName();
    const QString message
        = QStringLiteral("An untrapped exception occured, see attached log and screenshot for more details.");
    const auto mail = [&](Sending& s, const QString& mode) {
        s.mail = mode;
        s.web.clear();
        s.addresses = support;
        s.subject = subject;
        s.message = message;
    };
    const auto web = [&](Sending& s, const QString& mode, int port) {
        s.mail.clear();
        s.web = mode;
        s.url = errorreport::receiverUrl;
        s.webUser.clear();
        s.webPassword.clear();
        s.webPort = port;
    };

    const struct {
        const char* what;
        QByteArray settings;
        bool ssl;
        Sending expected;
    } cases[] = {
        { "method 0", "[ErrorReporting]\nMethod=0\n", false,
            with([](Sending& s) { s.mail.clear(), s.web.clear(); }) },
        { "method 1 without keys", "[ErrorReporting]\nMethod=1\n", false,
            with([&](Sending& s) { mail(s, crash::senders::mailShell); }) },
        { "method 1 with keys",
            "[ErrorReporting]\nMethod=1\nEmailDestAddress=it@jail.example\nSubject=Crash at booking\n"
            "Message=See the archive\nSMTPFrom=not-read@jail.example\nSMTPHost=not-read\n",
            false, with([&](Sending& s) {
                mail(s, crash::senders::mailShell);
                s.addresses = QStringLiteral("it@jail.example");
                s.subject = QStringLiteral("Crash at booking");
                s.message = QStringLiteral("See the archive");
            }) },
        { "method 2 without keys", "[ErrorReporting]\nMethod=2\n", false, with([&](Sending& s) {
             mail(s, crash::senders::mailSmtpServer);
             s.from = errorreport::senderAddress;
         }) },
        { "method 3 without keys", "[ErrorReporting]\nMethod=3\n", false, with([&](Sending& s) {
             mail(s, crash::senders::mailSmtpClient);
             s.from = errorreport::senderAddress;
             s.host = errorreport::mailHost;
             s.smtpPort = 25;
             s.user.clear();
             s.password.clear();
         }) },
        { "method 3 with keys",
            "[ErrorReporting]\nMethod=3\nSMTPFrom=crash@jail.example\nSMTPHost=smtp.jail.example\nSMTPPort="
            "587\n"
            "SMTPUserID=mailer\nSMTPPassword=pa;ss=word\nURL=not-read\n",
            false, with([&](Sending& s) {
                mail(s, crash::senders::mailSmtpClient);
                s.from = QStringLiteral("crash@jail.example");
                s.host = QStringLiteral("smtp.jail.example");
                s.smtpPort = 587;
                s.user = QStringLiteral("mailer");
                s.password = QStringLiteral("pa;ss=word");
            }) },
        { "method 3 with a port that is no number", "[ErrorReporting]\nMethod=3\nSMTPPort=twenty-five\n",
            false, with([&](Sending& s) {
                mail(s, crash::senders::mailSmtpClient);
                s.from = errorreport::senderAddress;
                s.host = errorreport::mailHost;
                s.smtpPort = 25;
                s.user.clear();
                s.password.clear();
            }) },
        { "method 4 without keys keeps the reporter's plain HTTP", "[ErrorReporting]\nMethod=4\n", false,
            with([&](Sending& s) { web(s, crash::senders::http, 80); }) },
        { "method 4 without keys keeps the reporter's SSL", "[ErrorReporting]\nMethod=4\n", true,
            with([&](Sending& s) {
                web(s, crash::senders::http, 80);
                s.ssl = true;
            }) },
        { "method 4 with keys",
            "[ErrorReporting]\nMethod=4\nURL=http://reports.jail.example/"
            "in\nWebUser=web\nWebPassword=secret\n"
            "WebPort=8080\nEmailDestAddress=not-read\n",
            false, with([&](Sending& s) {
                web(s, crash::senders::http, 8080);
                s.url = QStringLiteral("http://reports.jail.example/in");
                s.webUser = QStringLiteral("web");
                s.webPassword = QStringLiteral("secret");
            }) },
        { "method 5 without keys", "[ErrorReporting]\nMethod=5\n", false, with([&](Sending& s) {
             web(s, crash::senders::http, 443);
             s.ssl = true;
         }) },
        { "method 6 without keys", "[ErrorReporting]\nMethod=6\n", false,
            with([&](Sending& s) { web(s, crash::senders::ftp, 21); }) },
        { "method 6 with a port that is no number", "[ErrorReporting]\nMethod=6\nWebPort=ftp\n", false,
            with([&](Sending& s) { web(s, crash::senders::ftp, 21); }) },
        { "method 7 reads nothing more",
            "[ErrorReporting]\nMethod=7\nURL=not-read\nEmailDestAddress=not-read\n", false, preset },
        { "a negative method", "[ErrorReporting]\nMethod=-1\n", false, preset },
        { "a method that is no number counts as missing", "[ErrorReporting]\nMethod=HTTP\n", false,
            with([&](Sending& s) { web(s, crash::senders::http, 80); }) },
        { "no method key", "[ErrorReporting]\nURL=http://x.example/\n", false, with([&](Sending& s) {
             web(s, crash::senders::http, 80);
             s.url = QStringLiteral("http://x.example/");
         }) },
        { "a hexadecimal method", "[ErrorReporting]\nMethod=0x1\n", false,
            with([&](Sending& s) { mail(s, crash::senders::mailShell); }) },
        { "names in any letter case, the first key wins", "[errorreporting]\nMETHOD=1\nmethod=4\n", false,
            with([&](Sending& s) { mail(s, crash::senders::mailShell); }) },
        { "a file that is no INI file", QByteArray("\x00\xff\x13garbage\n=\n[\n", 15), false,
            with([&](Sending& s) { web(s, crash::senders::http, 80); }) },
    };
    writeSuiteFile();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeSettings(c.settings);
        EXPECT_EQ(configured(c.ssl), c.expected);
    }
}

TEST_F(ConfigureErrorReportTest, WithoutTheSettingsFileTheReportGoesByHttpToTheBuiltInReceiver)
{
    const Sending preset = Sending::of(reporterOptions(false));
    Sending expected = preset;
    expected.web = crash::senders::http;
    expected.url = errorreport::receiverUrl;
    expected.webPort = 80;
    // The reporter's own e-mail setting stays.
    writeSuiteFile();
    EXPECT_EQ(configured(), expected);
    // No suite configuration file either: the search fails inside the handler, which still
    // configures the report.
    QDir(folder_.filePath(QStringLiteral("Orvane.Cfg"))).removeRecursively();
    EXPECT_EQ(configured(), expected);
}

TEST_F(ConfigureErrorReportTest, SettingsFileIsFoundBesideTheSuiteFileInAnyLetterCase)
{
    folder_.write(QStringLiteral("orvane.cfg/ORVANE.ini"), "[DataProvider]\nConnStr=x\n");
    folder_.write(QStringLiteral("orvane.cfg/errorreporting.INI"), "[ErrorReporting]\nMethod=6\n");
    EXPECT_EQ(configured().web, crash::senders::ftp);

    // A mobile installation keeps both files in the program folder.
    TempFolder mobile;
    environment_.programFolder = mobile.path() + QLatin1Char('/');
    mobile.write(QStringLiteral("Fielder.ini"), "[DataProvider]\nConnStr=x\n");
    mobile.write(QStringLiteral("ErrorReporting.ini"), "[ErrorReporting]\nMethod=1\n");
    EXPECT_EQ(configured().mail, crash::senders::mailShell);
}

TEST_F(ConfigureErrorReportTest, SettingsAreReadAfreshAtEveryFailure)
{
    writeSuiteFile();
    writeSettings("[ErrorReporting]\nMethod=1\n");
    EXPECT_EQ(configured().mail, crash::senders::mailShell);
    writeSettings("[ErrorReporting]\nMethod=6\n");
    EXPECT_EQ(configured().web, crash::senders::ftp);
}

TEST_F(ConfigureErrorReportTest, FixedOptionsAreSetOnTheFailuresOwnCopy)
{
    writeSuiteFile();
    writeSettings("[ErrorReporting]\nMethod=0\n");
    crash::Failure failure;
    failure.options.sndShowSendDialog = failure.options.edoShowInTopMostMode = false;
    failure.options.soNetDHCP = failure.options.loAppendReproduceText = false;
    failure.options.SaveLogFile = true;
    failure.options.FreezeActivate = false;
    bool handle = true;
    ConfigureErrorReport(failure, handle, environment_);
    const crash::Options& o = failure.options;
    EXPECT_TRUE(o.sndShowSendDialog && o.sndAddDateInFileName && o.sndSendScreenshot
        && o.sndUseOnlyActiveWindow && o.sndSendEntireLog);
    EXPECT_EQ(o.ExceptionDialogType, QStringLiteral("TEurekaLogDialog"));
    EXPECT_TRUE(o.edoSendErrorReportChecked && o.edoAttachScreenshotChecked && o.edoShowDetailsButton
        && o.edoShowInTopMostMode && o.edoShowSendErrorReportOption && o.edoShowAttachScreenshotOption);
    EXPECT_TRUE(o.soAppStartDate && o.soExcAddress && o.soActCtlsControlText && o.soCmpDisplayMode
        && o.soOSLanguage && o.soNetDHCP);
    EXPECT_TRUE(o.loNoDuplicateErrors && o.loAppendReproduceText && o.loSaveModulesAndProcessesSections
        && o.loSaveAssemblerAndCPUSections);
    EXPECT_FALSE(o.SaveLogFile);
    EXPECT_EQ(o.TerminateBtnOperation, crash::TerminateOperation::tbTerminate);
    EXPECT_EQ(o.ErrorsNumberToShowTerminateBtn, 2);
    EXPECT_EQ(o.AutoCloseDialogSecs, 30);
    EXPECT_EQ(o.AutoCrashOperation, crash::TerminateOperation::tbNone);
    EXPECT_TRUE(o.FreezeActivate);
    EXPECT_EQ(o.FreezeTimeout, 60);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\}$"))
                    .match(o.ZipPassword)
                    .hasMatch())
        << o.ZipPassword.toStdString();
    EXPECT_EQ(o.ZipPassword.size(), 38);
}

class DerivedEditError : public EDBEditError {
public:
    using EDBEditError::EDBEditError;
};
class LockConflict : public Exception {
public:
    using Exception::Exception;
};
class DerivedLockConflict : public LockConflict {
public:
    using LockConflict::LockConflict;
};

TEST_F(ConfigureErrorReportTest, OnlyTheExactListedClassIsLeftAlone)
{
    writeSuiteFile();
    writeSettings("[ErrorReporting]\nMethod=0\n");
    AddUnreportedExceptionClass<LockConflict>();
    AddUnreportedExceptionClass<LockConflict>();
    EXPECT_EQ(UnreportedExceptionClasses().Count(), 2);

    const auto handled = [&](std::exception_ptr exception) {
        crash::Failure failure = crash::failureOf(exception, crash::FailureKind::Notified);
        bool handle = true;
        ConfigureErrorReport(failure, handle, environment_);
        return handle;
    };
    EXPECT_FALSE(handled(std::make_exception_ptr(EDBEditError(QStringLiteral("input")))));
    EXPECT_FALSE(handled(std::make_exception_ptr(LockConflict(QStringLiteral("locked")))));
    EXPECT_TRUE(handled(std::make_exception_ptr(DerivedEditError(QStringLiteral("derived input")))));
    EXPECT_TRUE(handled(std::make_exception_ptr(DerivedLockConflict(QStringLiteral("derived lock")))));
    EXPECT_TRUE(handled(std::make_exception_ptr(Exception(QStringLiteral("general")))));
    EXPECT_TRUE(handled(std::make_exception_ptr(std::runtime_error("standard"))));
    // A failure without an exception object (a signal, a hang) is reported.
    EXPECT_TRUE(handled(nullptr));
}

TEST_F(ConfigureErrorReportTest, TheReporterShowsAnUnreportedClassAsAPlainMessage)
{
    // Nothing is sent from this process: a reported failure would go to the built-in receiver.
    qputenv("WARDLINE_CRASH_DIALOG", "discard");
    const crash::Outcome edit = crash::reporter().process(
        crash::failureOf(std::make_exception_ptr(EDBEditError(QStringLiteral("Invalid input"))),
            crash::FailureKind::Unhandled));
    EXPECT_FALSE(edit.reported);
    const crash::Outcome derived = crash::reporter().process(
        crash::failureOf(std::make_exception_ptr(DerivedEditError(QStringLiteral("Invalid input"))),
            crash::FailureKind::Unhandled));
    EXPECT_TRUE(derived.reported);
    EXPECT_TRUE(derived.sentBy.isEmpty());
}

} // namespace
