#include "crash/StackTrace.h"

#include <QFile>
#include <QHash>
#include <QProcess>
#include <cstdlib>
#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <execinfo.h>
#include <memory>

namespace crash::stack {

namespace {

constexpr int maxFrames = 64;

// Whether a module is a position-dependent executable, whose addresses addr2line wants as they are.
bool isFixedAddressExecutable(const QString& module)
{
    QFile file(module);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    Elf64_Ehdr header {};
    if (file.read(reinterpret_cast<char*>(&header), sizeof header) != sizeof header)
        return false;
    return header.e_type == ET_EXEC;
}

// Function and source line for addresses inside one module, two lines per address, or an empty
// list when addr2line cannot help. It also knows the functions that are not exported.
QStringList sourceLinesOf(const QString& module, const QStringList& addresses)
{
    QProcess addr2line;
    addr2line.start(QStringLiteral("addr2line"),
        QStringList { QStringLiteral("-f"), QStringLiteral("-C"), QStringLiteral("-e"), module } + addresses);
    if (!addr2line.waitForFinished(5000) || addr2line.exitCode() != 0) {
        addr2line.kill();
        addr2line.waitForFinished(1000);
        return {};
    }
    QStringList lines = QString::fromLocal8Bit(addr2line.readAllStandardOutput()).split(QLatin1Char('\n'));
    if (lines.size() < 2 * addresses.size())
        return {};
    return lines.mid(0, 2 * addresses.size());
}

} // namespace

Frames capture(int skip)
{
    void* buffer[maxFrames];
    const int count = ::backtrace(buffer, maxFrames);
    const int first = std::min(count, skip + 1);
    return Frames(buffer + first, buffer + count);
}

QString demangle(const char* name)
{
    if (!name)
        return {};
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> readable(
        abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
    return QString::fromUtf8(status == 0 && readable ? readable.get() : name);
}

Place placeOf(const void* address)
{
    Place place;
    Dl_info info {};
    if (::dladdr(address, &info) == 0)
        return place;
    place.module = QString::fromLocal8Bit(info.dli_fname);
    const auto at = reinterpret_cast<quintptr>(address);
    if (info.dli_sname && info.dli_saddr) {
        place.function = demangle(info.dli_sname);
        place.offset = at - reinterpret_cast<quintptr>(info.dli_saddr);
    } else {
        place.offset = at - reinterpret_cast<quintptr>(info.dli_fbase);
    }
    return place;
}

QStringList describe(const Frames& frames, bool sourceLines)
{
    struct Row {
        void* address;
        Place place;
        QString source;
        bool moduleOffset = false; // the offset counts from the module, not from the function
    };
    std::vector<Row> rows;
    rows.reserve(frames.size());
    for (void* address : frames)
        rows.push_back({ address, placeOf(address), {}, false });

    if (sourceLines) {
        // One addr2line run per module; return addresses point after the call, hence the - 1.
        QHash<QString, std::vector<size_t>> byModule;
        for (size_t i = 0; i < rows.size(); ++i) {
            if (!rows[i].place.module.isEmpty())
                byModule[rows[i].place.module].push_back(i);
        }
        for (auto it = byModule.cbegin(); it != byModule.cend(); ++it) {
            Dl_info info {};
            if (::dladdr(rows[it.value().front()].address, &info) == 0)
                continue;
            const bool fixed = isFixedAddressExecutable(it.key());
            QStringList addresses;
            for (size_t i : it.value()) {
                quintptr at = reinterpret_cast<quintptr>(rows[i].address) - 1;
                if (!fixed)
                    at -= reinterpret_cast<quintptr>(info.dli_fbase);
                addresses << QStringLiteral("0x%1").arg(at, 0, 16);
            }
            const QStringList found = sourceLinesOf(it.key(), addresses);
            for (qsizetype k = 0; k + 1 < found.size(); k += 2) {
                Row& row = rows[it.value()[static_cast<size_t>(k / 2)]];
                if (row.place.function.isEmpty() && !found[k].startsWith(QLatin1String("??"))) {
                    row.place.function = found[k];
                    row.moduleOffset = true;
                }
                if (!found[k + 1].startsWith(QLatin1String("??")))
                    row.source = found[k + 1];
            }
        }
    }

    QStringList lines;
    for (const Row& row : rows) {
        QString line
            = QStringLiteral("0x%1 ").arg(reinterpret_cast<quintptr>(row.address), 16, 16, QLatin1Char('0'));
        const QString module = row.place.module.section(QLatin1Char('/'), -1);
        const QString moduleText = module.isEmpty() ? QStringLiteral("?") : module;
        if (row.place.function.isEmpty() || row.moduleOffset)
            line += QStringLiteral("%1 [%2 + 0x%3]")
                        .arg(row.place.function.isEmpty() ? QStringLiteral("<unnamed>") : row.place.function,
                            moduleText)
                        .arg(row.place.offset, 0, 16);
        else
            line += QStringLiteral("%1 + 0x%2 [%3]")
                        .arg(row.place.function)
                        .arg(row.place.offset, 0, 16)
                        .arg(moduleText);
        if (!row.source.isEmpty())
            line += QStringLiteral(" at ") + row.source;
        lines << line;
    }
    return lines;
}

} // namespace crash::stack
