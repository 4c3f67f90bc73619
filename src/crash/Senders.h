// The ways a report leaves the workstation. Each sender delivers one archive by its own route and
// raises Exception, with a reason the user can read, when it cannot.
#pragma once

#include "crash/MailExchangers.h"
#include "crash/Options.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace crash {

struct Delivery {
    QString archivePath; // the archive on disk
    QString archiveName; // its file name as the receiver sees it
    QStringList webFields; // name=value lines for the web senders
};

class Sender {
public:
    virtual ~Sender() = default;
    // Whether the sender sends the custom web fields, which are then asked of the handlers.
    virtual bool wantsWebFields() const { return false; }
    virtual void send(const Delivery& delivery, const Options& options) = 0;
};

// The sender an EMailSendMode or WebSendMode value names, or none for an empty or unknown name.
std::unique_ptr<Sender> makeSender(const QString& mode, const MailExchangers& exchangers);

// The address list of EMailAddresses: separated by ";" or ",", blanks removed.
QStringList mailAddresses(const QString& addresses);

} // namespace crash
