#include "data/UniqueKey.h"

#include "platform/Guid.h"

const QString UniqueKeyAlphabet
    = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz{|");

namespace {

constexpr int GroupDigits = 3;
constexpr int AlphabetSize = 64;

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}

} // namespace

QString NewUniqueKey()
{
    return HexToKey(platform::Guid::create().toString());
}

QString HexDigitsOnly(const QString& AText)
{
    QString digits;
    for (const QChar c : AText) {
        if (isHexDigit(c))
            digits += c.toUpper();
    }
    return digits;
}

QString HexToKey(const QString& AText)
{
    const QString digits = HexDigitsOnly(AText);
    QString key;
    const qsizetype leading = digits.size() % GroupDigits;
    for (qsizetype start = 0; start < digits.size();) {
        const qsizetype length = (start == 0 && leading != 0) ? leading : GroupDigits;
        const int value = digits.mid(start, length).toInt(nullptr, 16);
        key += UniqueKeyAlphabet[value / AlphabetSize];
        key += UniqueKeyAlphabet[value % AlphabetSize];
        start += length;
    }
    return key;
}
