#include "platform/IniFile.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <limits>
#include <optional>

namespace platform {

namespace {

QString decode(const QByteArray& content)
{
    if (content.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(content.mid(3));
    if (content.startsWith("\xFF\xFE") || content.startsWith("\xFE\xFF")) {
        const auto encoding = content.at(0) == '\xFF' ? QStringConverter::Utf16LE : QStringConverter::Utf16BE;
        QStringDecoder decoder(encoding);
        return decoder(content.mid(2));
    }
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8(content);
    if (utf8.hasError())
        return QString::fromLatin1(content);
    return text;
}

QString unquoted(const QString& value)
{
    if (value.size() >= 2 && value.front() == value.back()
        && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')))
        return value.mid(1, value.size() - 2);
    return value;
}

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

} // namespace

bool parseProfileInteger(const QString& text, int& value)
{
    if (text.size() > 2 && text.at(0) == QLatin1Char('0')
        && (text.at(1) == QLatin1Char('x') || text.at(1) == QLatin1Char('X'))) {
        // Up to 32 bits of hexadecimal digits; the top bit makes the number negative.
        if (text.size() > 10)
            return false;
        quint32 bits = 0;
        for (qsizetype i = 2; i < text.size(); ++i) {
            const int digit = hexDigit(text.at(i));
            if (digit < 0)
                return false;
            bits = bits << 4 | static_cast<quint32>(digit);
        }
        value = static_cast<int>(bits);
        return true;
    }
    qsizetype i = 0;
    const bool negative = !text.isEmpty() && text.at(0) == QLatin1Char('-');
    if (!text.isEmpty() && (text.at(0) == QLatin1Char('-') || text.at(0) == QLatin1Char('+')))
        i = 1;
    if (i == text.size())
        return false;
    qint64 magnitude = 0;
    for (; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        if (u < u'0' || u > u'9')
            return false;
        magnitude = magnitude * 10 + (u - u'0');
        if (magnitude > qint64(1) << 31)
            return false;
    }
    const qint64 signedValue = negative ? -magnitude : magnitude;
    if (signedValue > std::numeric_limits<int>::max())
        return false;
    value = static_cast<int>(signedValue);
    return true;
}

IniFile IniFile::load(const QString& path)
{
    // Only regular files: a pipe or a device would block or never end.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return parse(file.read(MaxBytes));
}

IniFile IniFile::parse(const QByteArray& content)
{
    IniFile ini;
    // Keys before the first section belong to none and are ignored.
    std::optional<QString> current;
    const QString text = decode(content);
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.isEmpty() || line.front() == QLatin1Char(';'))
            continue;
        if (line.front() == QLatin1Char('[')) {
            const qsizetype close = line.indexOf(QLatin1Char(']'));
            const QString name = line.mid(1, close < 0 ? -1 : close - 1).trimmed().toString().toCaseFolded();
            // A repeated section continues the first one.
            ini.sections_[name];
            current = name;
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (!current || equals < 0)
            continue;
        const QString key = line.left(equals).trimmed().toString().toCaseFolded();
        Values& values = ini.sections_[*current];
        if (key.isEmpty() || values.contains(key))
            continue;
        values.insert(key, unquoted(line.mid(equals + 1).trimmed().toString()));
    }
    return ini;
}

const QString* IniFile::find(const QString& section, const QString& key) const
{
    const auto values = sections_.constFind(section.trimmed().toCaseFolded());
    if (values == sections_.constEnd())
        return nullptr;
    const auto value = values->constFind(key.trimmed().toCaseFolded());
    return value == values->constEnd() ? nullptr : &*value;
}

bool IniFile::sectionExists(const QString& section) const
{
    return sections_.contains(section.trimmed().toCaseFolded());
}

bool IniFile::valueExists(const QString& section, const QString& key) const
{
    return find(section, key) != nullptr;
}

QString IniFile::readString(const QString& section, const QString& key, const QString& defaultValue) const
{
    const QString* value = find(section, key);
    return value ? *value : defaultValue;
}

int IniFile::readInteger(const QString& section, const QString& key, int defaultValue) const
{
    const QString* text = find(section, key);
    int value = 0;
    return text && parseProfileInteger(*text, value) ? value : defaultValue;
}

bool IniFile::readBool(const QString& section, const QString& key, bool defaultValue) const
{
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

} // namespace platform
