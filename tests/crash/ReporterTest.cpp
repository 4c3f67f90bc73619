// The reporter in this process: handler chains, the ordinary handling of failures it is told to
// leave alone, failures inside itself, and what reaches a loopback receiver.
#include "LoopbackServers.h"
#include "crash/CrashReporter.h"
#include "crash/CurlLibrary.h"
#include "crash/ZipLibrary.h"
#include "platform/Exception.h"

#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace testing_servers;

namespace {

class DerivedError : public Exception {
public:
    using Exception::Exception;
};

std::exception_ptr thrown(const QString& message)
{
    try {
        throw Exception(message);
    } catch (...) {
        return std::current_exception();
    }
}

class ReporterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("WARDLINE_CRASH_DIALOG", "send");
        crash::reporter().setOptions(optionsFor(0));
    }
    void TearDown() override
    {
        for (crash::HandlerId id : handlers_)
            crash::reporter().removeHandler(id);
        crash::reporter().setOptions({});
    }

    static crash::Options optionsFor(quint16 port)
    {
        crash::Options options;
        options.WebSendMode = port ? crash::senders::http : QString();
        options.SendHTTPURL = QStringLiteral("127.0.0.1/reports");
        options.SendHTTPPort = port;
        options.ZipPassword = QStringLiteral("{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}");
        options.loNoDuplicateErrors = false;
        return options;
    }

    void addNotify(crash::NotifyHandler handler)
    {
        handlers_.push_back(crash::reporter().addNotifyHandler(std::move(handler)));
    }
    void addWebFields(crash::WebFieldsHandler handler)
    {
        handlers_.push_back(crash::reporter().addWebFieldsHandler(std::move(handler)));
    }

    static crash::Outcome report(std::exception_ptr failure)
    {
        return crash::reporter().process(crash::failureOf(failure, crash::FailureKind::Notified));
    }

    std::vector<crash::HandlerId> handlers_;
};

TEST_F(ReporterTest, HandlersRunNewestFirstAndTheFlagStopsTheChain)
{
    QStringList calls;
    addNotify([&](crash::Failure&, bool&, bool&) { calls << QStringLiteral("first"); });
    addNotify([&](crash::Failure&, bool&, bool& next) {
        calls << QStringLiteral("second");
        next = false;
    });
    report(thrown(QStringLiteral("chain stops")));
    EXPECT_EQ(calls, QStringList { QStringLiteral("second") });

    calls.clear();
    addNotify([&](crash::Failure& failure, bool& handle, bool& next) {
        calls << QStringLiteral("third");
        // Each handler gets the flags as they arrive: true.
        EXPECT_TRUE(handle);
        EXPECT_TRUE(next);
        EXPECT_EQ(failure.message, QStringLiteral("chain runs"));
    });
    report(thrown(QStringLiteral("chain runs")));
    EXPECT_EQ(calls, (QStringList { QStringLiteral("third"), QStringLiteral("second") }));
}

TEST_F(ReporterTest, FailureLeftToTheOrdinaryHandlingIsNotReported)
{
    HttpReceiver receiver;
    crash::reporter().setOptions(optionsFor(receiver.port()));
    addNotify([](crash::Failure& failure, bool& handle, bool&) {
        handle = !(failure.exceptionType && *failure.exceptionType == typeid(Exception));
    });
    EXPECT_FALSE(report(thrown(QStringLiteral("plain user error"))).reported);
    // The class test sees the exact class: a derived one is reported.
    const crash::Outcome derived
        = report(std::make_exception_ptr(DerivedError(QStringLiteral("derived error"))));
    EXPECT_TRUE(derived.reported);
    EXPECT_EQ(derived.sentBy, QStringList { crash::senders::http });
    EXPECT_EQ(receiver.requests().size(), 1u);
}

TEST_F(ReporterTest, OptionsChangedByAHandlerApplyToThatFailureOnly)
{
    HttpReceiver receiver;
    addNotify([&](crash::Failure& failure, bool&, bool&) {
        if (failure.message == QLatin1String("send this one")) {
            failure.options.WebSendMode = crash::senders::http;
            failure.options.SendHTTPPort = receiver.port();
        }
    });
    EXPECT_TRUE(report(thrown(QStringLiteral("send this one"))).sentBy.contains(crash::senders::http));
    EXPECT_TRUE(crash::reporter().options().WebSendMode.isEmpty());
    EXPECT_TRUE(report(thrown(QStringLiteral("not this one"))).sentBy.isEmpty());
    EXPECT_EQ(receiver.requests().size(), 1u);
}

TEST_F(ReporterTest, WebReportCarriesTheFieldsAndAnArchiveThatOpensWithThePassword)
{
    HttpReceiver receiver;
    crash::Options options = optionsFor(receiver.port());
    options.SendHTTPAuthLogin = QStringLiteral("reporter");
    options.SendHTTPAuthPassword = QStringLiteral("s3cret");
    crash::reporter().setOptions(options);
    addWebFields([](QStringList& fields, bool&) { fields << QStringLiteral("Dropped=yes"); });
    addWebFields([](QStringList& fields, bool& next) {
        fields << QStringLiteral("OVUserName=jdoe") << QStringLiteral("OVState=TX");
        next = false;
    });

    QWidget window;
    window.setWindowTitle(QStringLiteral("Booking"));
    auto* edit = new QLineEdit(QStringLiteral("typed text"), &window);
    window.show();
    QApplication::setActiveWindow(&window);
    edit->setFocus();

    const crash::Outcome outcome = report(thrown(QStringLiteral("web report")));
    ASSERT_TRUE(outcome.problems.isEmpty()) << outcome.problems.join('\n').toStdString();
    ASSERT_EQ(receiver.requests().size(), 1u);
    const HttpRequest request = receiver.requests().front();
    EXPECT_EQ(request.method, QStringLiteral("POST"));
    EXPECT_EQ(request.path, QStringLiteral("/reports"));
    EXPECT_EQ(request.headers.value(QStringLiteral("authorization")),
        QStringLiteral("Basic ") + QString::fromLatin1(QByteArray("reporter:s3cret").toBase64()));
    EXPECT_EQ(
        request.fieldNames(), (QStringList { QStringLiteral("OVUserName"), QStringLiteral("OVState") }));
    EXPECT_EQ(request.field(QStringLiteral("OVUserName")), QStringLiteral("jdoe"));
    ASSERT_NE(request.file(), nullptr);
    EXPECT_TRUE(request.file()->fileName.endsWith(QLatin1String(".zip")));
    // The date is in the file's name.
    EXPECT_TRUE(
        request.file()->fileName.contains(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))));

    EXPECT_THROW(readZip(request.file()->data, QStringLiteral("wrong password")), std::runtime_error);
    const QMap<QString, QByteArray> entries = readZip(request.file()->data, options.ZipPassword);
    ASSERT_EQ(entries.size(), 2);
    const QString text = QString::fromUtf8(entries.first());
    EXPECT_EQ(text, outcome.reportText);
    for (const char* expected : { "web report", "Form Class", "QWidget", "Booking", "QLineEdit", "typed text",
             "Operating System", "Network", "Call Stack", "ReporterTest.cpp" })
        EXPECT_TRUE(text.contains(QLatin1String(expected))) << expected;
    EXPECT_TRUE(entries.lastKey().endsWith(QLatin1String("_Screenshot.png")));
    EXPECT_TRUE(entries.last().startsWith("\x89PNG"));
}

TEST_F(ReporterTest, OptionsLeaveOutTheSectionsTheyTurnOff)
{
    crash::Options options = optionsFor(0);
    options.soNetIP = options.soNetSubmask = options.soNetGateway = false;
    options.soNetDNS1 = options.soNetDNS2 = options.soNetDHCP = false;
    options.soCmpName = false;
    options.loSaveModulesAndProcessesSections = false;
    crash::reporter().setOptions(options);
    const QString text = report(thrown(QStringLiteral("smaller report"))).reportText;
    EXPECT_FALSE(text.contains(QLatin1String("Network")));
    EXPECT_FALSE(text.contains(QLatin1String("Modules")));
    EXPECT_TRUE(text.contains(QLatin1String("Computer")));
    EXPECT_FALSE(text.contains(QLatin1String("  Name                  : ") + QSysInfo::machineHostName()));
}

TEST_F(ReporterTest, FailedSendsAreTheUsersNewsNotASecondCrash)
{
    quint16 closedPort;
    {
        HttpReceiver gone;
        closedPort = gone.port();
    }
    HttpReceiver refusing(500);
    for (quint16 port : { closedPort, refusing.port() }) {
        crash::reporter().setOptions(optionsFor(port));
        const crash::Outcome outcome = report(thrown(QStringLiteral("cannot be sent %1").arg(port)));
        EXPECT_TRUE(outcome.reported);
        EXPECT_TRUE(outcome.sentBy.isEmpty());
        ASSERT_EQ(outcome.problems.size(), 1);
        EXPECT_TRUE(outcome.problems.front().contains(QString::number(port)))
            << outcome.problems.front().toStdString();
    }
    EXPECT_TRUE(refusing.requests().front().file());

    crash::Options unknown = optionsFor(0);
    unknown.EMailSendMode = QStringLiteral("TELCarrierPigeonSender");
    crash::reporter().setOptions(unknown);
    EXPECT_EQ(report(thrown(QStringLiteral("unknown sender"))).problems,
        QStringList { QStringLiteral("Unknown sending method: TELCarrierPigeonSender") });
}

TEST_F(ReporterTest, WithoutAnOptionalLibraryTheReportIsNotSentAndTheUserLearnsWhy)
{
    // Each case runs in a child process of its own, where neither library has been opened yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        void (*name)(QByteArray);
        const char* soname;
        const char* library;
        const char* problem;
    } cases[] = {
        { crash::ZipLibrary::setFileNameForTesting, crash::ZipLibrary::soname, "libwardline-absent.so.5",
            "The archive library libwardline-absent.so.5 could not be loaded: "
            "libwardline-absent.so.5: cannot open shared object file" },
        { crash::ZipLibrary::setFileNameForTesting, crash::ZipLibrary::soname, "libz.so.1",
            "The archive library libz.so.1 lacks the function zip_open" },
        { crash::CurlLibrary::setFileNameForTesting, crash::CurlLibrary::soname, "libwardline-absent.so.4",
            "The network library libwardline-absent.so.4 could not be loaded: "
            "libwardline-absent.so.4: cannot open shared object file" },
        { crash::CurlLibrary::setFileNameForTesting, crash::CurlLibrary::soname, "libz.so.1",
            "The network library libz.so.1 lacks the function curl_global_init" },
    };
    for (const auto& c : cases) {
        EXPECT_EXIT(
            {
                c.name(c.library);
                crash::reporter().setOptions(optionsFor(1));
                // The problem reaches the user (on stderr when unattended); the report is still
                // made, and the program goes on.
                const crash::Outcome outcome = report(thrown(QStringLiteral("library missing")));
                const bool asBefore = outcome.reported && outcome.sentBy.isEmpty()
                    && outcome.problems.size() == 1
                    && outcome.reportText.contains(QLatin1String("library missing"));
                // A library that could not be opened is tried again by the next report: only
                // the send to the closed port fails then.
                c.name(c.soname);
                const crash::Outcome again = report(thrown(QStringLiteral("library back")));
                const bool triedAgain = again.problems.size() == 1
                    && again.problems.front().contains(QLatin1String("127.0.0.1:1"));
                std::_Exit(asBefore && triedAgain ? 3 : 4);
            },
            testing::ExitedWithCode(3), c.problem)
            << c.library;
    }
}

TEST_F(ReporterTest, FailuresInsideTheReporterNeitherRecurseNorLoseTheReport)
{
    int calls = 0;
    addNotify([&](crash::Failure&, bool&, bool&) {
        ++calls;
        // A failure reported from inside the reporter is only shown.
        crash::standardNotify(thrown(QStringLiteral("nested")));
        throw Exception(QStringLiteral("handler broke"));
    });
    const crash::Outcome outcome = report(thrown(QStringLiteral("outer failure")));
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(outcome.reported);
    EXPECT_TRUE(outcome.reportText.contains(QLatin1String("A notification handler failed: handler broke")));
}

TEST_F(ReporterTest, TheSameFailureIsSentOnlyOnce)
{
    HttpReceiver receiver;
    crash::Options options = optionsFor(receiver.port());
    options.loNoDuplicateErrors = true;
    crash::reporter().setOptions(options);
    const std::exception_ptr failure = thrown(QStringLiteral("same failure"));
    const crash::Failure described = crash::failureOf(failure, crash::FailureKind::Notified);
    EXPECT_FALSE(crash::reporter().process(described).duplicate);
    EXPECT_TRUE(crash::reporter().process(described).duplicate);
    EXPECT_EQ(receiver.requests().size(), 1u);
}

TEST_F(ReporterTest, UnattendedDiscardSendsNothing)
{
    HttpReceiver receiver;
    crash::reporter().setOptions(optionsFor(receiver.port()));
    qputenv("WARDLINE_CRASH_DIALOG", "discard");
    const crash::Outcome outcome = report(thrown(QStringLiteral("discarded")));
    EXPECT_TRUE(outcome.reported);
    EXPECT_TRUE(outcome.sentBy.isEmpty());
    EXPECT_TRUE(receiver.requests().empty());
}

} // namespace
