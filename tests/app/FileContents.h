#pragma once

// What the tests of the kept files read back from disk, and how they make writes fail.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <csignal>

#include <sys/resource.h>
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

// The files of this process cannot grow past limit bytes while it lives; a write that would
// is refused, not ended by SIGXFSZ.
class FileSizeLimit {
public:
    explicit FileSizeLimit(qint64 limit)
    {
        if (::getrlimit(RLIMIT_FSIZE, &m_before) != 0)
            qFatal("the file size limit cannot be read");
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = m_before;
        limited.rlim_cur = rlim_t(limit);
        if (::setrlimit(RLIMIT_FSIZE, &limited) != 0)
            qFatal("the file size limit cannot be set");
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_before);
        std::signal(SIGXFSZ, m_handler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit m_before{};
    void (*m_handler)(int) = nullptr;
};

} // namespace cobblewick::testing
