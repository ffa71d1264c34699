// Runs a callable on a thread with a 1 MiB stack (the size of a Windows thread's stack) and waits
// for it; an exception it throws is thrown again on the caller's thread.
#pragma once

#include <exception>
#include <functional>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#endif

namespace app::testing {

inline constexpr size_t kWindowsThreadStack = 1024 * 1024;

inline void runOnSmallStack(const std::function<void()>& work) {
  struct Job {
    const std::function<void()>* work;
    std::exception_ptr failure;
    static void run(Job& job) {
      try {
        (*job.work)();
      } catch (...) {
        job.failure = std::current_exception();
      }
    }
  } job{&work, nullptr};
#ifdef _WIN32
  HANDLE thread = CreateThread(
      nullptr, kWindowsThreadStack,
      [](void* arg) -> DWORD {
        Job::run(*static_cast<Job*>(arg));
        return 0;
      },
      &job, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread == nullptr) throw std::runtime_error("CreateThread failed");
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
#else
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kWindowsThreadStack);
  pthread_t thread;
  const int created = pthread_create(
      &thread, &attributes,
      [](void* arg) -> void* {
        Job::run(*static_cast<Job*>(arg));
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attributes);
  if (created != 0) throw std::runtime_error("pthread_create failed");
  pthread_join(thread, nullptr);
#endif
  if (job.failure) std::rethrow_exception(job.failure);
}

}  // namespace app::testing
