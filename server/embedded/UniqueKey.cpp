#include "embedded/UniqueKey.h"

#include <array>
#include <sodium.h>

namespace server {

namespace {
constexpr char kAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz{|";
}

QString newUniqueKey()
{
    std::array<unsigned char, 16> bytes;
    randombytes_buf(bytes.data(), bytes.size());
    // 32 hexadecimal digits read in groups of three from the right: the leftmost group holds two
    // digits, so the key's first character is 0 to 3. Each group of 12 bits gives two characters.
    QString hex;
    for (unsigned char byte : bytes)
        hex += QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0'));
    QString key;
    for (qsizetype end = hex.size() % 3 ? hex.size() % 3 : 3, start = 0; start < hex.size();
         start = end, end += 3) {
        const int value = hex.mid(start, end - start).toInt(nullptr, 16);
        key += QLatin1Char(kAlphabet[value / 64]);
        key += QLatin1Char(kAlphabet[value % 64]);
    }
    return key;
}

} // namespace server
