#pragma once

// What the tests of the kept files read back from disk, and how they make writes fail.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <sys/stat.h>

namespace cobblewick::testing {

// The file's bytes; empty when it does not read.
inline QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The file's permission bits; 0 when there is no file.
inline mode_t fileMode(const QString &path)
{
    struct stat status { };
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 0777 : 0;
}

// The names of the files in folder that edits' texts were set aside in.
inline QStringList setAsideNames(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("unsaved-*.txt")}, QDir::Files, QDir::Name);
}

// Puts a plain file where the folder is, so that nothing can be written in it; false when
// it cannot.
inline bool replaceByFile(const QString &folder)
{
    QFile blocker(folder);
    return QDir(folder).removeRecursively() && blocker.open(QIODevice::WriteOnly);
}

} // namespace cobblewick::testing
