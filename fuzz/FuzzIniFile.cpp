// Feeds arbitrary bytes to the profile-file reader: it must neither crash nor hang, and its
// answers must agree with each other.
#include "platform/IniFile.h"

#include <QStringList>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

bool isAscii(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() > 0x7F)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray content(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const platform::IniFile ini = platform::IniFile::parse(content);

    // Ask for the names the file itself holds, and for the suite's own keys.
    QStringList names { QStringLiteral("DataProvider"), QStringLiteral("ConnStr"), QStringLiteral("Paging"),
        QStringLiteral("Enabled"), QString() };
    for (const QByteArray& line : content.split('\n').mid(0, 32)) {
        const QString text = QString::fromUtf8(line);
        names.append(text.section(QLatin1Char('='), 0, 0).remove(QLatin1Char('[')).remove(QLatin1Char(']')));
    }
    for (const QString& section : names) {
        for (const QString& key : names) {
            const bool exists = ini.valueExists(section, key);
            check(!exists || ini.sectionExists(section));
            check(exists || ini.readString(section, key, QStringLiteral("\x01")) == QStringLiteral("\x01"));
            // Letter case of names never matters (checked for plain ASCII names, whose case maps are one to one).
            if (isAscii(section) && isAscii(key))
                check(ini.readString(section, key, QString())
                    == ini.readString(section.toUpper(), key.toLower(), QString()));
            const int value = ini.readInteger(section, key, 0);
            check(ini.readBool(section, key, false) == (value != 0));
            int parsed = 0;
            if (platform::parseProfileInteger(ini.readString(section, key, QString()), parsed))
                check(parsed == value);
        }
    }
    return 0;
}
