#include "crash/Archive.h"

#include "crash/ZipLibrary.h"
#include "platform/Exception.h"
#include "platform/FileModes.h"

#include <QFile>
#include <memory>
#include <sys/stat.h>

namespace crash {

namespace {

[[noreturn]] void fail(const ZipLibrary& zip, const QString& what, zip_t* archive)
{
    throw Exception(QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(zip.strerror(archive))));
}

} // namespace

void writeArchive(const QString& path, const std::vector<ArchiveEntry>& entries, const QString& password)
{
    const ZipLibrary& zip = ZipLibrary::get();
    int error = 0;
    zip_t* archive = zip.open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) {
        zip_error_t detail;
        zip.error_init_with_code(&detail, error);
        const QString text = QString::fromLocal8Bit(zip.error_strerror(&detail));
        zip.error_fini(&detail);
        throw Exception(QStringLiteral("Cannot create the report archive %1: %2").arg(path, text));
    }
    const QByteArray secret = password.toUtf8();
    for (const ArchiveEntry& entry : entries) {
        // The entries' bytes stay alive until zip_close, which is when libzip reads them.
        zip_source_t* source = zip.source_buffer(
            archive, entry.content.constData(), static_cast<zip_uint64_t>(entry.content.size()), 0);
        if (!source) {
            zip.discard(archive);
            throw Exception(QStringLiteral("Cannot add %1 to the report archive").arg(entry.name));
        }
        const zip_int64_t index
            = zip.file_add(archive, entry.name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip.source_free(source);
            const QString text = QString::fromLocal8Bit(zip.strerror(archive));
            zip.discard(archive);
            throw Exception(QStringLiteral("Cannot add %1 to the report archive: %2").arg(entry.name, text));
        }
        if (!secret.isEmpty()
            && zip.file_set_encryption(
                   archive, static_cast<zip_uint64_t>(index), ZIP_EM_AES_256, secret.constData())
                < 0) {
            const QString text = QString::fromLocal8Bit(zip.strerror(archive));
            zip.discard(archive);
            throw Exception(QStringLiteral("Cannot encrypt the report archive: %1").arg(text));
        }
    }
    if (zip.close(archive) < 0) {
        const QString text = QString::fromLocal8Bit(zip.strerror(archive));
        zip.discard(archive);
        throw Exception(QStringLiteral("Cannot write the report archive %1: %2").arg(path, text));
    }
    // The archive library gives the file the umask's mode; the report is its user's alone.
    ::chmod(QFile::encodeName(path).constData(), platform::fileModes::privateFile);
}

QByteArray readArchiveEntry(const QString& path, const QString& name, const QString& password)
{
    const ZipLibrary& zip = ZipLibrary::get();
    int error = 0;
    std::unique_ptr<zip_t, decltype(zip.discard)> archive(
        zip.open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error), zip.discard);
    if (!archive)
        throw Exception(QStringLiteral("Cannot open the report archive %1").arg(path));
    const QByteArray secret = password.toUtf8();
    zip_file_t* file = zip.fopen_encrypted(
        archive.get(), name.toUtf8().constData(), 0, secret.isEmpty() ? nullptr : secret.constData());
    if (!file)
        fail(zip, QStringLiteral("Cannot open %1 in the report archive").arg(name), archive.get());
    QByteArray content;
    char buffer[8192];
    zip_int64_t got = 0;
    while ((got = zip.fread(file, buffer, sizeof buffer)) > 0)
        content.append(buffer, static_cast<qsizetype>(got));
    const bool failed = got < 0;
    zip.fclose(file);
    if (failed)
        fail(zip, QStringLiteral("Cannot read %1 from the report archive").arg(name), archive.get());
    return content;
}

} // namespace crash
