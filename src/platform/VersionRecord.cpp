#include "platform/VersionRecord.h"

#include <QDateTime>
#include <QFile>
#include <QList>
#include <algorithm>
#include <cstring>
#include <elf.h>
#include <optional>

namespace platform {

namespace {

// Reads what the section headers of an ELF file say, in either class and byte order, trusting
// no offset or size before it has been checked against the file.
class ElfReader {
public:
    explicit ElfReader(QFile& file)
        : file_(file)
        , size_(static_cast<quint64>(file.size()))
    {
    }

    std::optional<QByteArray> section(const char* wanted)
    {
        const QByteArray ident = read(0, EI_NIDENT);
        if (ident.size() != EI_NIDENT || std::memcmp(ident.constData(), ELFMAG, SELFMAG) != 0)
            return std::nullopt;
        is64_ = ident[EI_CLASS] == ELFCLASS64;
        if (!is64_ && ident[EI_CLASS] != ELFCLASS32)
            return std::nullopt;
        bigEndian_ = ident[EI_DATA] == ELFDATA2MSB;
        if (!bigEndian_ && ident[EI_DATA] != ELFDATA2LSB)
            return std::nullopt;

        const QByteArray header = read(0, is64_ ? sizeof(Elf64_Ehdr) : sizeof(Elf32_Ehdr));
        if (header.size() != static_cast<qsizetype>(is64_ ? sizeof(Elf64_Ehdr) : sizeof(Elf32_Ehdr)))
            return std::nullopt;
        const quint64 tableOffset = is64_ ? number(header, offsetof(Elf64_Ehdr, e_shoff), 8)
                                          : number(header, offsetof(Elf32_Ehdr, e_shoff), 4);
        const quint64 entrySize = number(
            header, is64_ ? offsetof(Elf64_Ehdr, e_shentsize) : offsetof(Elf32_Ehdr, e_shentsize), 2);
        const quint64 count
            = number(header, is64_ ? offsetof(Elf64_Ehdr, e_shnum) : offsetof(Elf32_Ehdr, e_shnum), 2);
        const quint64 namesIndex
            = number(header, is64_ ? offsetof(Elf64_Ehdr, e_shstrndx) : offsetof(Elf32_Ehdr, e_shstrndx), 2);
        const quint64 minimumEntry = is64_ ? sizeof(Elf64_Shdr) : sizeof(Elf32_Shdr);
        if (tableOffset == 0 || count == 0 || entrySize < minimumEntry || namesIndex >= count)
            return std::nullopt;

        // The whole table in one read: a program reads its own record while it starts.
        if (count > (size_ - std::min(size_, tableOffset)) / entrySize)
            return std::nullopt;
        const QByteArray table = read(tableOffset, count * entrySize);
        if (table.size() != static_cast<qsizetype>(count * entrySize))
            return std::nullopt;
        QList<QByteArray> entries;
        for (quint64 i = 0; i < count; ++i)
            entries << table.mid(static_cast<qsizetype>(i * entrySize), static_cast<qsizetype>(minimumEntry));
        const auto names = contents(entries[static_cast<qsizetype>(namesIndex)]);
        if (!names)
            return std::nullopt;
        for (const QByteArray& entry : entries) {
            const quint64 nameOffset
                = number(entry, is64_ ? offsetof(Elf64_Shdr, sh_name) : offsetof(Elf32_Shdr, sh_name), 4);
            if (nameOffset >= static_cast<quint64>(names->size()))
                continue;
            const char* name = names->constData() + nameOffset;
            const size_t room = static_cast<size_t>(names->size()) - nameOffset;
            if (strnlen(name, room) < room && std::strcmp(name, wanted) == 0)
                return contents(entry);
        }
        return std::nullopt;
    }

private:
    QByteArray read(quint64 offset, quint64 size)
    {
        if (offset > size_ || size > size_ - offset)
            return {};
        if (!file_.seek(static_cast<qint64>(offset)))
            return {};
        return file_.read(static_cast<qint64>(size));
    }

    quint64 number(const QByteArray& data, size_t offset, size_t width) const
    {
        quint64 value = 0;
        for (size_t i = 0; i < width; ++i) {
            const auto byte = static_cast<quint8>(
                data[static_cast<qsizetype>(offset + (bigEndian_ ? i : width - 1 - i))]);
            value = (value << 8) | byte;
        }
        return value;
    }

    std::optional<QByteArray> contents(const QByteArray& entry)
    {
        const quint64 type
            = number(entry, is64_ ? offsetof(Elf64_Shdr, sh_type) : offsetof(Elf32_Shdr, sh_type), 4);
        if (type == SHT_NOBITS)
            return std::nullopt;
        const quint64 offset = is64_ ? number(entry, offsetof(Elf64_Shdr, sh_offset), 8)
                                     : number(entry, offsetof(Elf32_Shdr, sh_offset), 4);
        const quint64 size = is64_ ? number(entry, offsetof(Elf64_Shdr, sh_size), 8)
                                   : number(entry, offsetof(Elf32_Shdr, sh_size), 4);
        // A version record is small; a larger section is not one of ours.
        if (size > 1024 * 1024)
            return std::nullopt;
        QByteArray data = read(offset, size);
        if (static_cast<quint64>(data.size()) != size)
            return std::nullopt;
        return data;
    }

    QFile& file_;
    quint64 size_;
    bool is64_ = true;
    bool bigEndian_ = false;
};

} // namespace

QHash<QString, QString> VersionRecord::parseSection(const QByteArray& section)
{
    QList<QByteArray> texts = section.split('\0');
    QHash<QString, QString> values;
    if (texts.isEmpty() || texts.first() != tag())
        return values;
    for (qsizetype i = 1; i + 1 < texts.size(); i += 2) {
        if (texts[i].isEmpty())
            break;
        values.insert(QString::fromUtf8(texts[i]), QString::fromUtf8(texts[i + 1]));
    }
    return values;
}

void VersionRecord::setFilePath(const QString& filePath)
{
    filePath_ = filePath;
    values_.clear();
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return;
    if (const auto section = ElfReader(file).section(sectionName()))
        values_ = parseSection(*section);
    if (values_.isEmpty())
        return;
    // The stamp the build writes after the link; a file never stamped keeps the zero placeholder.
    if (const auto stamp = ElfReader(file).section(buildTimeSectionName())) {
        const QDateTime time = QDateTime::fromString(QString::fromLatin1(*stamp), Qt::ISODate);
        if (time.isValid())
            values_.insert(buildTimeName(), QString::fromLatin1(*stamp));
    }
}

} // namespace platform
