// Finds the mail servers that accept mail for a domain, through the resolver's MX records, for
// delivering reports without a mail server of our own.
#pragma once

#include <QString>
#include <QStringList>

namespace crash {

class MailExchangers {
public:
    // Asks the name servers of the system's resolver configuration.
    MailExchangers() = default;
    // Asks only the given name server (an IPv4 address), for example one on the local machine.
    MailExchangers(QString nameServer, quint16 port);

    // Host names by preference; the domain itself when it has no MX record, as mail delivery
    // falls back to the domain's own address then.
    QStringList lookup(const QString& domain) const;

private:
    QString nameServer_;
    quint16 port_ = 53;
};

} // namespace crash
