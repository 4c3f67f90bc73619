#include "platform/Guid.h"

#include "platform/Exception.h"

#include <cerrno>
#include <sys/random.h>

namespace platform {

Guid Guid::create()
{
    Guid guid;
    size_t filled = 0;
    while (filled < guid.bytes.size()) {
        const ssize_t got = ::getrandom(guid.bytes.data() + filled, guid.bytes.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw Exception(QStringLiteral("The system's random source failed."));
        }
        filled += static_cast<size_t>(got);
    }
    // The third group is little-endian: its high byte (version) is byte 7.
    guid.bytes[7] = static_cast<std::uint8_t>((guid.bytes[7] & 0x0F) | 0x40);
    guid.bytes[8] = static_cast<std::uint8_t>((guid.bytes[8] & 0x3F) | 0x80);
    return guid;
}

QString Guid::toString() const
{
    static const int order[16] = { 3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15 };
    QString text = QStringLiteral("{");
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += QLatin1Char('-');
        text += QStringLiteral("%1")
                    .arg(bytes[static_cast<size_t>(order[i])], 2, 16, QLatin1Char('0'))
                    .toUpper();
    }
    return text + QLatin1Char('}');
}

} // namespace platform
