#pragma once

#include "app/KeptFile.h"

#include <QString>

#include <optional>

namespace cobblewick {

// Keeps one process at a time on an account's kept files: an owner-only lock file beside
// them, locked (flock) for as long as the object lives. Two objects conflict even in one
// process; the lock goes with the process however it ends.
class AccountLock {
public:
    struct Taken;

    // The lock of userId's files in folder, making the folder when needed. No lock and no
    // failure: another holds it.
    static Taken take(const QString &folder, const QString &userId);

    ~AccountLock();
    AccountLock(AccountLock &&other) noexcept;
    AccountLock &operator=(AccountLock &&other) noexcept;
    AccountLock(const AccountLock &) = delete;
    AccountLock &operator=(const AccountLock &) = delete;

    // The lock file of userId's files in folder.
    static QString path(const QString &folder, const QString &userId);

private:
    explicit AccountLock(int fd);
    void release();

    int m_fd = -1;
};

struct AccountLock::Taken {
    std::optional<AccountLock> lock;
    // Why the lock could not be tried: its file cannot be made or locked.
    KeptFile::Failure failure;
};

} // namespace cobblewick
