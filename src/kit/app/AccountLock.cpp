#include "app/AccountLock.h"

#include <QFile>
#include <QLoggingCategory>

#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace cobblewick {

namespace {

Q_LOGGING_CATEGORY(lcLock, "app.cobblewick.AccountLock")

AccountLock::Taken failed(const QString &path, const char *step, int error)
{
    const QString reason = qt_error_string(error);
    qCWarning(lcLock, "%s cannot be %s: %s", qUtf8Printable(path), step, qUtf8Printable(reason));
    return AccountLock::Taken{std::nullopt, reason};
}

} // namespace

QString AccountLock::path(const QString &folder, const QString &userId)
{
    return KeptFile::accountPath(folder, userId, u"lock-", u"");
}

AccountLock::Taken AccountLock::take(const QString &folder, const QString &userId)
{
    if (KeptFile::Failure failure = KeptFile::makeFolder(folder))
        return Taken{std::nullopt, std::move(failure)};
    // The file stays when the lock goes: removing it would let one process lock a new file
    // while another still holds the old one.
    const QString lockPath = path(folder, userId);
    const int fd = ::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return failed(lockPath, "made", errno);
    int locked;
    while ((locked = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) { }
    if (locked == 0)
        return Taken{AccountLock(fd), std::nullopt};
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK)
        return Taken{};
    return failed(lockPath, "locked", error);
}

AccountLock::AccountLock(int fd)
    : m_fd(fd)
{
}

AccountLock::~AccountLock()
{
    release();
}

AccountLock::AccountLock(AccountLock &&other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
{
}

AccountLock &AccountLock::operator=(AccountLock &&other) noexcept
{
    if (this != &other) {
        release();
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

void AccountLock::release()
{
    // Closing the only descriptor of the open file releases the lock.
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1));
}

} // namespace cobblewick
