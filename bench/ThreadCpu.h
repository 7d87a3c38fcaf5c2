#pragma once

// CPU time of the calling thread: steady on a busy machine, where wall time is not.

#include <ctime>

namespace cobblewick::bench {

inline double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

} // namespace cobblewick::bench
