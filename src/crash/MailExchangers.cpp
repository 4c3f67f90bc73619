#include "crash/MailExchangers.h"

#include <algorithm>
#include <arpa/inet.h>
#include <arpa/nameser.h>
#include <netinet/in.h>
#include <resolv.h>
#include <utility>
#include <vector>

namespace crash {

MailExchangers::MailExchangers(QString nameServer, quint16 port)
    : nameServer_(std::move(nameServer))
    , port_(port)
{
}

QStringList MailExchangers::lookup(const QString& domain) const
{
    const QStringList fallback { domain };
    struct __res_state state { };
    if (res_ninit(&state) != 0)
        return fallback;
    if (!nameServer_.isEmpty()) {
        sockaddr_in server {};
        server.sin_family = AF_INET;
        server.sin_port = htons(port_);
        if (inet_pton(AF_INET, nameServer_.toLatin1().constData(), &server.sin_addr) == 1) {
            state.nsaddr_list[0] = server;
            state.nscount = 1;
        }
    }
    state.retrans = 2;
    state.retry = 1;

    unsigned char answer[NS_PACKETSZ * 4];
    const int length
        = res_nquery(&state, domain.toUtf8().constData(), ns_c_in, ns_t_mx, answer, sizeof answer);
    std::vector<std::pair<int, QString>> hosts;
    ns_msg message {};
    if (length > 0 && ns_initparse(answer, length, &message) == 0) {
        const int count = ns_msg_count(message, ns_s_an);
        for (int i = 0; i < count; ++i) {
            ns_rr record {};
            if (ns_parserr(&message, ns_s_an, i, &record) != 0 || ns_rr_type(record) != ns_t_mx
                || ns_rr_rdlen(record) < 3)
                continue;
            const unsigned char* data = ns_rr_rdata(record);
            const int preference = ns_get16(data);
            char name[NS_MAXDNAME] = {};
            if (dn_expand(ns_msg_base(message), ns_msg_end(message), data + 2, name, sizeof name) < 0)
                continue;
            if (*name) // a null MX record ("."): the domain takes no mail
                hosts.emplace_back(preference, QString::fromUtf8(name));
        }
    }
    res_nclose(&state);
    if (hosts.empty())
        return fallback;
    std::stable_sort(
        hosts.begin(), hosts.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList result;
    for (const auto& host : hosts)
        result << host.second;
    return result;
}

} // namespace crash
