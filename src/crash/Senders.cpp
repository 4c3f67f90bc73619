#include "crash/Senders.h"

#include "crash/CurlLibrary.h"
#include "platform/Exception.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QUuid>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace crash {

namespace {

constexpr long connectTimeoutSeconds = 20;
constexpr long transferTimeoutSeconds = 120;

// One part of a transfer's MIME body; libcurl copies the texts it is given.
class MimePart {
public:
    MimePart(const CurlLibrary& curl, curl_mimepart* part)
        : curl_(curl)
        , part_(part)
    {
    }
    MimePart& name(const QString& name)
    {
        curl_.mime_name(part_, name.toUtf8().constData());
        return *this;
    }
    MimePart& data(const QString& data)
    {
        curl_.mime_data(part_, data.toUtf8().constData(), CURL_ZERO_TERMINATED);
        return *this;
    }
    MimePart& type(const char* type)
    {
        curl_.mime_type(part_, type);
        return *this;
    }
    MimePart& encoder(const char* encoder)
    {
        curl_.mime_encoder(part_, encoder);
        return *this;
    }
    // The report archive, read from its file when the transfer runs.
    MimePart& archive(const Delivery& delivery)
    {
        curl_.mime_filedata(part_, QFile::encodeName(delivery.archivePath).constData());
        curl_.mime_filename(part_, delivery.archiveName.toUtf8().constData());
        return type("application/zip");
    }

private:
    const CurlLibrary& curl_;
    curl_mimepart* part_;
};

// One libcurl transfer with the settings every sender shares.
class Transfer {
public:
    Transfer()
        : curl_(CurlLibrary::get())
    {
        handle_ = curl_.easy_init();
        if (!handle_)
            throw Exception(QStringLiteral("The network library could not be started"));
        set(CURLOPT_NOSIGNAL, 1L);
        set(CURLOPT_CONNECTTIMEOUT, connectTimeoutSeconds);
        set(CURLOPT_TIMEOUT, transferTimeoutSeconds);
        set(CURLOPT_ERRORBUFFER, error_);
        // As programs built on OpenSSL do, SSL_CERT_FILE names the certificate authorities to trust
        // instead of the system's: a site with an authority of its own sets it.
        const QByteArray authorities = qgetenv("SSL_CERT_FILE");
        if (!authorities.isEmpty())
            set(CURLOPT_CAINFO, authorities.constData());
        // The receiver's answer is not ours to print.
        set(
            CURLOPT_WRITEFUNCTION, +[](char*, size_t size, size_t count, void*) { return size * count; });
    }
    ~Transfer()
    {
        if (mime_)
            curl_.mime_free(mime_);
        if (list_)
            curl_.slist_free_all(list_);
        if (recipients_)
            curl_.slist_free_all(recipients_);
        curl_.easy_cleanup(handle_);
    }
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    template <typename T> void set(CURLoption option, T value) { curl_.easy_setopt(handle_, option, value); }
    // Texts handed to libcurl are copied by it, so temporaries are fine.
    void setText(CURLoption option, const QString& value) { set(option, value.toUtf8().constData()); }

    // A new part of the MIME body the transfer posts.
    MimePart addPart()
    {
        if (!mime_) {
            mime_ = curl_.mime_init(handle_);
            set(CURLOPT_MIMEPOST, mime_);
        }
        return MimePart(curl_, curl_.mime_addpart(mime_));
    }
    void setHeaders(const QStringList& headers)
    {
        for (const QString& header : headers)
            list_ = curl_.slist_append(list_, header.toUtf8().constData());
        set(CURLOPT_HTTPHEADER, list_);
    }
    void setRecipients(const QStringList& recipients)
    {
        for (const QString& recipient : recipients)
            recipients_ = curl_.slist_append(recipients_, ("<" + recipient + ">").toUtf8().constData());
        set(CURLOPT_MAIL_RCPT, recipients_);
    }
    void setCredentials(const QString& user, const QString& password)
    {
        if (user.isEmpty())
            return;
        setText(CURLOPT_USERNAME, user);
        setText(CURLOPT_PASSWORD, password);
    }

    // Runs the transfer; raises with libcurl's reason, prefixed by what was being done.
    void perform(const QString& what) { raiseFor(tryPerform(), what); }
    CURLcode tryPerform() { return curl_.easy_perform(handle_); }
    void raiseFor(CURLcode result, const QString& what)
    {
        if (result != CURLE_OK) {
            const QString reason = QString::fromUtf8(*error_ ? error_ : curl_.easy_strerror(result));
            throw Exception(QStringLiteral("%1: %2").arg(what, reason));
        }
    }
    long responseCode()
    {
        long code = 0;
        curl_.easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &code);
        return code;
    }

private:
    const CurlLibrary& curl_;
    CURL* handle_ = nullptr;
    curl_mime* mime_ = nullptr;
    curl_slist* list_ = nullptr;
    curl_slist* recipients_ = nullptr;
    char error_[CURL_ERROR_SIZE] = {};
};

// The receiver's address as the web senders use it: a scheme is added when it is missing.
QUrl webAddress(const QString& url, const QString& scheme)
{
    QString text = url.trimmed();
    if (!text.contains(QLatin1String("://")))
        text = scheme + QStringLiteral("://") + text;
    return QUrl(text);
}

class HttpSender : public Sender {
public:
    bool wantsWebFields() const override { return true; }
    void send(const Delivery& delivery, const Options& options) override
    {
        QUrl url = webAddress(
            options.SendHTTPURL, options.SendHTTPSSL ? QStringLiteral("https") : QStringLiteral("http"));
        if (options.SendHTTPSSL && url.scheme() == QLatin1String("http"))
            url.setScheme(QStringLiteral("https"));
        if (url.host().isEmpty())
            throw Exception(
                QStringLiteral("The report receiver's address is not valid: ") + options.SendHTTPURL);
        if (options.SendHTTPPort > 0)
            url.setPort(options.SendHTTPPort);

        Transfer transfer;
        transfer.setText(CURLOPT_URL, url.toString(QUrl::FullyEncoded));
        transfer.setCredentials(options.SendHTTPAuthLogin, options.SendHTTPAuthPassword);
        if (!options.SendHTTPAuthLogin.isEmpty())
            transfer.set(CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
        for (const QString& line : delivery.webFields) {
            const qsizetype at = line.indexOf(QLatin1Char('='));
            transfer.addPart()
                .name(at < 0 ? line : line.left(at))
                .data(at < 0 ? QString() : line.mid(at + 1));
        }
        transfer.addPart().name(QStringLiteral("file")).archive(delivery);
        // The receiver gets the whole request at once rather than a 100-continue exchange.
        transfer.setHeaders({ QStringLiteral("Expect:") });
        transfer.perform(QStringLiteral("Sending the report to %1 failed").arg(url.toString()));
        const long code = transfer.responseCode();
        if (code >= 300)
            throw Exception(QStringLiteral("The report receiver %1 refused the report (HTTP %2)")
                                .arg(url.toString())
                                .arg(code));
    }
};

// Uploads the archive into the folder of the receiver's address; the custom fields go beside it
// as "<archive>_Fields.txt", one name=value line each.
class FtpSender : public Sender {
public:
    bool wantsWebFields() const override { return true; }
    void send(const Delivery& delivery, const Options& options) override
    {
        // The receiver's web address names the host and folder; the transfer itself is FTP.
        QUrl url = webAddress(options.SendHTTPURL, QStringLiteral("ftp"));
        if (url.host().isEmpty())
            throw Exception(
                QStringLiteral("The report receiver's address is not valid: ") + options.SendHTTPURL);
        url.setScheme(options.SendHTTPSSL ? QStringLiteral("ftps") : QStringLiteral("ftp"));
        if (options.SendHTTPPort > 0)
            url.setPort(options.SendHTTPPort);
        url.setQuery(QString());
        url.setFragment(QString());
        folder_ = url.path();
        if (!folder_.endsWith(QLatin1Char('/')))
            folder_ += QLatin1Char('/');

        QFile file(delivery.archivePath);
        if (!file.open(QIODevice::ReadOnly))
            throw Exception(QStringLiteral("The report archive cannot be read: ") + delivery.archivePath);
        upload(url, delivery.archiveName, file.readAll(), options);
        if (!delivery.webFields.isEmpty()) {
            const QString fieldsName
                = QFileInfo(delivery.archiveName).completeBaseName() + QStringLiteral("_Fields.txt");
            upload(url, fieldsName,
                (delivery.webFields.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8(), options);
        }
    }

private:
    void upload(QUrl url, const QString& name, const QByteArray& content, const Options& options)
    {
        url.setPath(folder_ + name);
        QBuffer source;
        source.setData(content);
        source.open(QIODevice::ReadOnly);
        Transfer transfer;
        transfer.setText(CURLOPT_URL, url.toString(QUrl::FullyEncoded));
        transfer.setCredentials(options.SendHTTPAuthLogin, options.SendHTTPAuthPassword);
        transfer.set(CURLOPT_UPLOAD, 1L);
        transfer.set(CURLOPT_FTP_CREATE_MISSING_DIRS, static_cast<long>(CURLFTP_CREATE_DIR));
        transfer.set(CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(content.size()));
        transfer.set(CURLOPT_READDATA, &source);
        transfer.set(
            CURLOPT_READFUNCTION, +[](char* buffer, size_t size, size_t count, void* data) -> size_t {
                const qint64 got
                    = static_cast<QBuffer*>(data)->read(buffer, static_cast<qint64>(size * count));
                return got < 0 ? CURL_READFUNC_ABORT : static_cast<size_t>(got);
            });
        url.setPassword(QString());
        transfer.perform(QStringLiteral("Uploading the report to %1 failed").arg(url.toString()));
    }

    QString folder_;
};

// A header text in RFC 2047 form when it is not plain ASCII.
QString headerText(const QString& text)
{
    for (QChar c : text) {
        if (c.unicode() > 126 || c.unicode() < 32)
            return QStringLiteral("=?UTF-8?B?%1?=").arg(QString::fromLatin1(text.toUtf8().toBase64()));
    }
    return text;
}

// Sends the report as a mail with the archive attached, through one SMTP server.
void sendMail(const QString& server, const QString& user, const QString& password,
    const QStringList& recipients, const Delivery& delivery, const Options& options)
{
    const QString from = options.SMTPFrom.trimmed();
    Transfer transfer;
    transfer.setText(CURLOPT_URL, server);
    transfer.setCredentials(user, password);
    // A password never travels in clear: with one, a server that offers no TLS gets nothing.
    const bool secret = !user.isEmpty();
    transfer.set(CURLOPT_USE_SSL, static_cast<long>(secret ? CURLUSESSL_ALL : CURLUSESSL_TRY));
    transfer.setText(CURLOPT_MAIL_FROM, QStringLiteral("<%1>").arg(from));
    transfer.setRecipients(recipients);
    const QString domain = from.section(QLatin1Char('@'), 1);
    transfer.setHeaders({
        QStringLiteral("From: ") + from,
        QStringLiteral("To: ") + recipients.join(QStringLiteral(", ")),
        QStringLiteral("Subject: ") + headerText(options.EMailSubject),
        QStringLiteral("Date: ") + QDateTime::currentDateTime().toString(Qt::RFC2822Date),
        QStringLiteral("Message-ID: <%1@%2>")
            .arg(QUuid::createUuid().toString(QUuid::WithoutBraces),
                domain.isEmpty() ? QStringLiteral("localhost") : domain),
    });
    transfer.addPart()
        .data(options.EMailMessage)
        .type("text/plain; charset=UTF-8")
        .encoder("quoted-printable");
    transfer.addPart().archive(delivery).encoder("base64");
    const CURLcode result = transfer.tryPerform();
    if (result == CURLE_USE_SSL_FAILED)
        throw Exception(
            QStringLiteral("The mail server %1 offers no encrypted connection (TLS): the report was "
                           "not sent, so that the mail password is not sent in clear")
                .arg(server));
    transfer.raiseFor(result, QStringLiteral("Mailing the report through %1 failed").arg(server));
}

void requireMailSettings(const QStringList& recipients, const Options& options)
{
    if (recipients.isEmpty())
        throw Exception(QStringLiteral("No address to mail the report to"));
    if (options.SMTPFrom.trimmed().isEmpty())
        throw Exception(QStringLiteral("No sender address for the report mail"));
}

class SmtpClientSender : public Sender {
public:
    void send(const Delivery& delivery, const Options& options) override
    {
        const QStringList recipients = mailAddresses(options.EMailAddresses);
        requireMailSettings(recipients, options);
        if (options.SMTPHost.trimmed().isEmpty())
            throw Exception(QStringLiteral("No mail server to send the report through"));
        const QString scheme = options.SMTPPort == 465 ? QStringLiteral("smtps") : QStringLiteral("smtp");
        const QString server
            = QStringLiteral("%1://%2:%3").arg(scheme, options.SMTPHost.trimmed()).arg(options.SMTPPort);
        sendMail(server, options.SMTPUserID, options.SMTPPassword, recipients, delivery, options);
    }
};

// Delivers straight to each recipient domain's own mail servers.
class SmtpServerSender : public Sender {
public:
    explicit SmtpServerSender(const MailExchangers& exchangers)
        : exchangers_(exchangers)
    {
    }
    void send(const Delivery& delivery, const Options& options) override
    {
        const QStringList recipients = mailAddresses(options.EMailAddresses);
        requireMailSettings(recipients, options);
        QStringList domains;
        for (const QString& recipient : recipients) {
            const QString domain = recipient.section(QLatin1Char('@'), 1).toLower();
            if (domain.isEmpty())
                throw Exception(QStringLiteral("The address %1 names no mail domain").arg(recipient));
            if (!domains.contains(domain))
                domains << domain;
        }
        QStringList problems;
        for (const QString& domain : domains) {
            QStringList forDomain;
            for (const QString& recipient : recipients) {
                if (recipient.section(QLatin1Char('@'), 1).toLower() == domain)
                    forDomain << recipient;
            }
            QStringList tried;
            bool delivered = false;
            for (const QString& host : exchangers_.lookup(domain)) {
                try {
                    sendMail(QStringLiteral("smtp://%1:%2").arg(host).arg(options.SMTPPort), {}, {},
                        forDomain, delivery, options);
                    delivered = true;
                    break;
                } catch (const Exception& e) {
                    tried << e.message();
                }
            }
            if (!delivered)
                problems << tried;
        }
        if (!problems.isEmpty())
            throw Exception(problems.join(QLatin1Char('\n')));
    }

private:
    MailExchangers exchangers_;
};

// Hands the report to the workstation's mail program, which the user then sends.
class MailShellSender : public Sender {
public:
    void send(const Delivery& delivery, const Options& options) override
    {
        const QStringList recipients = mailAddresses(options.EMailAddresses);
        QList<QByteArray> arguments { "xdg-email", "--utf8", "--subject", options.EMailSubject.toUtf8(),
            "--body", options.EMailMessage.toUtf8(), "--attach", QFile::encodeName(delivery.archivePath) };
        for (const QString& recipient : recipients)
            arguments << recipient.toUtf8();
        std::vector<char*> argv;
        for (QByteArray& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);

        pid_t child = 0;
        if (posix_spawnp(&child, "xdg-email", nullptr, nullptr, argv.data(), environ) != 0)
            throw Exception(
                QStringLiteral("The workstation's mail program cannot be started (xdg-email is missing)"));
        // Some mail programs keep xdg-email waiting until their window closes; once it has run
        // this long the mail program is up, and the report is in the user's hands.
        for (int waited = 0; waited < 300; ++waited) {
            int status = 0;
            const pid_t done = waitpid(child, &status, WNOHANG);
            if (done == child) {
                if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
                    throw Exception(QStringLiteral("The workstation's mail program could not take the report "
                                                   "(xdg-email ended with %1)")
                                        .arg(WIFEXITED(status) ? WEXITSTATUS(status) : -1));
                return;
            }
            if (done < 0)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
};

} // namespace

QStringList mailAddresses(const QString& addresses)
{
    QStringList result;
    for (QString address :
        QString(addresses).replace(QLatin1Char(','), QLatin1Char(';')).split(QLatin1Char(';'))) {
        address = address.trimmed();
        if (!address.isEmpty())
            result << address;
    }
    return result;
}

std::unique_ptr<Sender> makeSender(const QString& mode, const MailExchangers& exchangers)
{
    if (mode == senders::http)
        return std::make_unique<HttpSender>();
    if (mode == senders::ftp)
        return std::make_unique<FtpSender>();
    if (mode == senders::mailSmtpClient)
        return std::make_unique<SmtpClientSender>();
    if (mode == senders::mailSmtpServer)
        return std::make_unique<SmtpServerSender>(exchangers);
    if (mode == senders::mailShell)
        return std::make_unique<MailShellSender>();
    return nullptr;
}

} // namespace crash
