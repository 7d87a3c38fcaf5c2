// Stands in for a second process of an account: takes the lock of its files in argv[1] for
// the user argv[2], says "held" and keeps it until its input ends. Exits 1 when it could
// not take it.
#include "app/AccountLock.h"

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 3)
        return 2;
    const auto taken = cobblewick::AccountLock::take(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
    if (!taken.lock)
        return 1;
    std::puts("held");
    std::fflush(stdout);
    while (std::getchar() != EOF) { }
    return 0;
}
