// Each sender against a real loopback receiver: what arrives, and what the sender says when it
// cannot deliver.
#include "crash/Senders.h"

#include "LoopbackServers.h"
#include "TempFolder.h"
#include "crash/Archive.h"
#include "platform/Exception.h"

#include <QFile>
#include <QUrl>
#include <gtest/gtest.h>

using namespace testing_servers;

namespace {

const QString password = QStringLiteral("archive password");

class SendersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        delivery_.archiveName = QStringLiteral("Wardline_CrashReport.zip");
        delivery_.archivePath = folder_.filePath(delivery_.archiveName);
        crash::writeArchive(
            delivery_.archivePath, { { QStringLiteral("report.txt"), "the report text" } }, password);
        options_.EMailAddresses = QStringLiteral("support@wardline.example; second@other.example");
        options_.EMailSubject = QStringLiteral("Technical support from: Wardline");
        options_.EMailMessage = QStringLiteral("An untrapped exception occured.");
        options_.SMTPFrom = QStringLiteral("noreply@wardline.example");
        // The mail receivers' certificates are signed by the test's own authority.
        qputenv("SSL_CERT_FILE", QFile::encodeName(certificates_.authorityFile()));
    }
    void TearDown() override { qunsetenv("SSL_CERT_FILE"); }

    static QByteArray reportIn(const QByteArray& archive)
    {
        return readZip(archive, password).value(QStringLiteral("report.txt"));
    }

    void send(const QString& mode, const crash::MailExchangers& exchangers = {})
    {
        auto sender = crash::makeSender(mode, exchangers);
        ASSERT_TRUE(sender);
        sender->send(delivery_, options_);
    }

    TestCertificates certificates_;
    TempFolder folder_;
    crash::Delivery delivery_;
    crash::Options options_;
};

TEST_F(SendersTest, ArchiveEntriesNeedThePassword)
{
    EXPECT_EQ(crash::readArchiveEntry(delivery_.archivePath, QStringLiteral("report.txt"), password),
        "the report text");
    EXPECT_THROW(
        crash::readArchiveEntry(delivery_.archivePath, QStringLiteral("report.txt"), QStringLiteral("guess")),
        Exception);
    EXPECT_THROW(crash::writeArchive(folder_.filePath(QStringLiteral("missing/folder/a.zip")),
                     { { QStringLiteral("report.txt"), "text" } }, password),
        Exception);
}

TEST_F(SendersTest, HttpPostsTheFieldsAndTheArchiveToTheConfiguredPort)
{
    HttpReceiver receiver;
    // The port always comes from the option, whatever the address says.
    options_.SendHTTPURL = QStringLiteral("http://127.0.0.1:1/upload/report");
    options_.SendHTTPPort = receiver.port();
    delivery_.webFields
        = QStringList { QStringLiteral("OVPerNo=0042"), QStringLiteral("OVFullName=Jane Q Doe") };
    send(crash::senders::http);
    ASSERT_EQ(receiver.requests().size(), 1u);
    const HttpRequest request = receiver.requests().front();
    EXPECT_EQ(request.path, QStringLiteral("/upload/report"));
    EXPECT_EQ(
        request.fieldNames(), (QStringList { QStringLiteral("OVPerNo"), QStringLiteral("OVFullName") }));
    EXPECT_EQ(request.field(QStringLiteral("OVFullName")), QStringLiteral("Jane Q Doe"));
    ASSERT_TRUE(request.file());
    EXPECT_EQ(request.file()->fileName, delivery_.archiveName);
    EXPECT_EQ(reportIn(request.file()->data), "the report text");
}

TEST_F(SendersTest, FtpUploadsTheArchiveIntoTheAddressFolder)
{
    FtpReceiver receiver;
    // A web address with its own scheme still names the FTP host and folder.
    options_.SendHTTPURL = QStringLiteral("http://127.0.0.1/incoming/crash");
    options_.SendHTTPPort = receiver.port();
    options_.SendHTTPAuthLogin = QStringLiteral("uploader");
    options_.SendHTTPAuthPassword = QStringLiteral("ftp-secret");
    delivery_.webFields = QStringList { QStringLiteral("OVPerNo=0042"), QStringLiteral("OVState=TX") };
    send(crash::senders::ftp);
    ASSERT_EQ(receiver.uploads().size(), 2u);
    const Upload upload = receiver.uploads().front();
    const Upload fields = receiver.uploads().back();
    EXPECT_EQ(fields.path, QStringLiteral("/incoming/crash/Wardline_CrashReport_Fields.txt"));
    EXPECT_EQ(fields.data, "OVPerNo=0042\r\nOVState=TX\r\n");
    EXPECT_EQ(upload.user, QStringLiteral("uploader"));
    EXPECT_EQ(upload.password, QStringLiteral("ftp-secret"));
    EXPECT_EQ(upload.path, QStringLiteral("/incoming/crash/") + delivery_.archiveName);
    EXPECT_EQ(reportIn(upload.data), "the report text");
}

TEST_F(SendersTest, SmtpClientMailsTheArchiveThroughTheServer)
{
    SmtpReceiver receiver(&certificates_);
    options_.SMTPHost = QStringLiteral("127.0.0.1");
    options_.SMTPPort = receiver.port();
    options_.SMTPUserID = QStringLiteral("mailer");
    options_.SMTPPassword = QStringLiteral("mail-secret");
    send(crash::senders::mailSmtpClient);
    ASSERT_EQ(receiver.mails().size(), 1u);
    const Mail mail = receiver.mails().front();
    EXPECT_TRUE(mail.encrypted);
    EXPECT_EQ(mail.authUser, QStringLiteral("mailer"));
    EXPECT_EQ(mail.authPassword, QStringLiteral("mail-secret"));
    EXPECT_EQ(mail.from, QStringLiteral("noreply@wardline.example"));
    EXPECT_EQ(mail.recipients,
        (QStringList { QStringLiteral("support@wardline.example"), QStringLiteral("second@other.example") }));
    EXPECT_EQ(mail.header(QStringLiteral("Subject")), options_.EMailSubject);
    EXPECT_EQ(mail.header(QStringLiteral("From")), options_.SMTPFrom);
    EXPECT_TRUE(mail.data.contains("An untrapped exception occured."));
    EXPECT_EQ(mail.attachmentName(), delivery_.archiveName);
    EXPECT_EQ(reportIn(mail.attachment()), "the report text");
}

// With a password the mail goes through TLS or not at all; the certificate is checked.
TEST_F(SendersTest, SmtpClientWithAPasswordSendsNothingWithoutTrustedTls)
{
    options_.SMTPHost = QStringLiteral("127.0.0.1");
    options_.SMTPUserID = QStringLiteral("mailer");
    options_.SMTPPassword = QStringLiteral("mail-secret");
    const struct {
        const char* what;
        bool offersTls;
        bool trustsTheAuthority;
        const char* reason;
    } cases[] = {
        { "a server without TLS", false, true, "offers no encrypted connection (TLS)" },
        { "a certificate of an unknown authority", true, false, "Mailing the report through" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SmtpReceiver receiver(c.offersTls ? &certificates_ : nullptr);
        options_.SMTPPort = receiver.port();
        if (!c.trustsTheAuthority)
            qunsetenv("SSL_CERT_FILE");
        try {
            send(crash::senders::mailSmtpClient);
            ADD_FAILURE() << "sent anyway";
        } catch (const Exception& e) {
            EXPECT_TRUE(e.message().contains(QLatin1String(c.reason))) << e.message().toStdString();
        }
        ASSERT_TRUE(receiver.waitForConnectionEnd());
        EXPECT_FALSE(receiver.commands().contains(QStringLiteral("AUTH")))
            << receiver.commands().join(u' ').toStdString();
        EXPECT_FALSE(receiver.commands().contains(QStringLiteral("MAIL")));
        EXPECT_TRUE(receiver.mails().empty());
    }
}

TEST_F(SendersTest, MailSettingsThatCannotWorkAreRefusedWithTheReason)
{
    const struct {
        const char* what;
        QString addresses;
        QString from;
        QString host;
        const char* reason;
    } cases[] = {
        { "no recipient", QString(), QStringLiteral("a@b.example"), QStringLiteral("127.0.0.1"),
            "No address" },
        { "no sender", QStringLiteral("a@b.example"), QString(), QStringLiteral("127.0.0.1"),
            "No sender address" },
        { "no host", QStringLiteral("a@b.example"), QStringLiteral("a@b.example"), QString(),
            "No mail server" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        options_.EMailAddresses = c.addresses;
        options_.SMTPFrom = c.from;
        options_.SMTPHost = c.host;
        try {
            send(crash::senders::mailSmtpClient);
            ADD_FAILURE() << "sent anyway";
        } catch (const Exception& e) {
            EXPECT_TRUE(e.message().startsWith(QLatin1String(c.reason))) << e.message().toStdString();
        }
    }
}

TEST_F(SendersTest, MailExchangersComeByPreferenceFromTheNameServer)
{
    DnsResponder dns(
        { { 20, QStringLiteral("backup.mail.example") }, { 10, QStringLiteral("primary.mail.example") } });
    const crash::MailExchangers exchangers(QStringLiteral("127.0.0.1"), dns.port());
    EXPECT_EQ(exchangers.lookup(QStringLiteral("wardline.example")),
        (QStringList { QStringLiteral("primary.mail.example"), QStringLiteral("backup.mail.example") }));
    EXPECT_GE(dns.questions(), 1);

    // Without an MX record mail goes to the domain itself.
    DnsResponder empty({});
    EXPECT_EQ(
        crash::MailExchangers(QStringLiteral("127.0.0.1"), empty.port()).lookup(QStringLiteral("localhost")),
        QStringList { QStringLiteral("localhost") });
}

TEST_F(SendersTest, DirectDeliveryGoesToEachDomainsMailExchanger)
{
    SmtpReceiver receiver;
    DnsResponder dns({ { 5, QStringLiteral("localhost") } });
    options_.SMTPPort = receiver.port();
    send(crash::senders::mailSmtpServer, crash::MailExchangers(QStringLiteral("127.0.0.1"), dns.port()));
    // One mail per recipient domain, each with only that domain's recipients.
    ASSERT_EQ(receiver.mails().size(), 2u);
    EXPECT_EQ(receiver.mails()[0].recipients, QStringList { QStringLiteral("support@wardline.example") });
    EXPECT_EQ(receiver.mails()[1].recipients, QStringList { QStringLiteral("second@other.example") });
    EXPECT_TRUE(receiver.mails()[0].authUser.isEmpty());
    EXPECT_EQ(reportIn(receiver.mails()[1].attachment()), "the report text");
}

TEST_F(SendersTest, UnreachableReceiversGiveAReadableReason)
{
    quint16 closedPort;
    {
        HttpReceiver gone;
        closedPort = gone.port();
    }
    options_.SendHTTPURL = QStringLiteral("127.0.0.1/reports");
    options_.SendHTTPPort = closedPort;
    options_.SMTPHost = QStringLiteral("127.0.0.1");
    options_.SMTPPort = closedPort;
    for (const QString& mode :
        { crash::senders::http, crash::senders::ftp, crash::senders::mailSmtpClient }) {
        SCOPED_TRACE(mode.toStdString());
        try {
            send(mode);
            ADD_FAILURE() << "sent anyway";
        } catch (const Exception& e) {
            EXPECT_TRUE(e.message().contains(QString::number(closedPort))) << e.message().toStdString();
        }
    }
}

TEST_F(SendersTest, MailProgramGetsTheMessageAndTheAttachment)
{
    // xdg-email hands the message to the program named by MAILER, here a script that keeps it.
    const QString received = folder_.filePath(QStringLiteral("mailto.txt"));
    const QString mailer = folder_.write(QStringLiteral("mailer.sh"),
        QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1'\n").arg(received).toUtf8());
    QFile::setPermissions(mailer, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("MAILER", mailer.toUtf8());
    send(crash::senders::mailShell);
    qunsetenv("MAILER");
    QFile file(received);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString mailto = QUrl::fromPercentEncoding(file.readAll());
    EXPECT_TRUE(mailto.startsWith(QLatin1String("mailto:support@wardline.example"))) << mailto.toStdString();
    EXPECT_TRUE(mailto.contains(QLatin1String("subject=Technical support from: Wardline")))
        << mailto.toStdString();
    EXPECT_TRUE(mailto.contains(QLatin1String("attach=") + delivery_.archivePath)) << mailto.toStdString();

    // A mail program that fails is reported as such.
    qputenv("MAILER", "false");
    EXPECT_THROW(send(crash::senders::mailShell), Exception);
    qunsetenv("MAILER");
}

} // namespace
