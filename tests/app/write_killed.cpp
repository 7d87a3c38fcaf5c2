// Writes argv[1] as the kept files are written, and is killed mid-write as by a crash or a
// power cut: the file size limit ends it (SIGXFSZ) between making the temporary file and
// the rename.
#include "app/KeptFile.h"

#include <sys/resource.h>

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    const rlimit noCore{0, 0};
    const rlimit limit{10, 10};
    if (::setrlimit(RLIMIT_CORE, &noCore) != 0 || ::setrlimit(RLIMIT_FSIZE, &limit) != 0)
        return 1;
    cobblewick::KeptFile::write(QString::fromLocal8Bit(argv[1]), QByteArray(100, 'x'));
    return 0;
}
