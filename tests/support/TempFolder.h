// A fresh folder for one test, removed with everything in it when the test ends.
#pragma once

#include <QString>
#include <QTemporaryDir>

class TempFolder {
public:
    TempFolder();
    // Absolute path of the folder, without a trailing separator.
    QString path() const;
    // Absolute path of a file or folder inside it.
    QString filePath(const QString& relative) const;
    // Writes a file (creating its folders) and returns its absolute path.
    QString write(const QString& relative, const QByteArray& content) const;

private:
    QTemporaryDir dir_;
};
