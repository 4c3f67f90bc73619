// The report archive: a zip file whose entries are encrypted with AES-256 under the archive
// password (stored plainly when the password is empty).
#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

namespace crash {

struct ArchiveEntry {
    QString name;
    QByteArray content;
};

// Writes the archive; raises Exception when it cannot.
void writeArchive(const QString& path, const std::vector<ArchiveEntry>& entries, const QString& password);

// Reads one entry back; raises Exception when the archive, the entry or the password is wrong.
QByteArray readArchiveEntry(const QString& path, const QString& name, const QString& password);

} // namespace crash
