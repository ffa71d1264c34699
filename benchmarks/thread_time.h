// The CPU time of the calling thread, for host benchmarks that time work on one thread.
#pragma once

#include <ctime>

inline double threadMillis() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}
