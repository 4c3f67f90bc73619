// A profile (INI) file read once into memory, answered with the rules of the original platform's
// profile files, which the suite's files were written for.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

namespace platform {

// Rules: "[name]" opens a section; "key=value" lines belong to the section above them; section
// and key names match without regard to case; blanks around names and values are removed, then
// one matching pair of quotes ('' or "") around a value; a repeated section continues the first
// one, and the first key of a name in a section counts, later repeats are ignored; a line whose first
// non-blank character is ";" is a comment, and there are no comments after a value; lines end in LF or CRLF;
// a UTF-8 or UTF-16 byte-order mark is honoured, text without one is UTF-8 (Latin-1 when it is not valid
// UTF-8). Lines before the first section and lines without "=" are ignored.
class IniFile {
public:
    // Files larger than this are read only up to it: a profile file is a few kilobytes.
    static constexpr qint64 MaxBytes = 16 * 1024 * 1024;

    IniFile() = default;
    // Reads the regular file at `path`; anything unreadable gives an empty file (every read answers
    // its default). The path is used as given: resolve it with a FileSystem first.
    static IniFile load(const QString& path);
    static IniFile parse(const QByteArray& content);

    bool sectionExists(const QString& section) const;
    bool valueExists(const QString& section, const QString& key) const;
    QString readString(const QString& section, const QString& key, const QString& defaultValue) const;
    // A decimal integer with an optional sign, or "0x" and hexadecimal digits; a missing key, other
    // text or a number beyond 32 bits gives the default.
    int readInteger(const QString& section, const QString& key, int defaultValue) const;
    // 0 is false and any other integer true; otherwise as readInteger.
    bool readBool(const QString& section, const QString& key, bool defaultValue) const;

private:
    using Values = QHash<QString, QString>; // case-folded key -> value
    const QString* find(const QString& section, const QString& key) const;

    QHash<QString, Values> sections_; // case-folded section name -> its values
};

// The integer rule of readInteger on a text already trimmed; false when it is no such number.
bool parseProfileInteger(const QString& text, int& value);

} // namespace platform
