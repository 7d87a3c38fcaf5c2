#pragma once

// A limit on the size of this process's files, standing in for a full disk: a write past it
// stops short and the next one fails (EFBIG), as it does with ENOSPC.

#include <QtGlobal>

#include <csignal>

#include <sys/resource.h>

namespace cobblewick::testing {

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
