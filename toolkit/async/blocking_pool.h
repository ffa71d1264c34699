// Worker threads for blocking work (files, sockets, HTTP, child programs).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace toolkit {

// At most `maxThreads` threads, each made only when a job waits and no thread is free, and kept for
// later jobs until shutdown(). Jobs start in the order submitted.
class BlockingPool {
 public:
  static constexpr std::size_t kDefaultMaxThreads = 16;
  // How long shutdown() waits for the running jobs by default.
  static constexpr std::chrono::milliseconds kDefaultShutdownBound{10000};

  explicit BlockingPool(std::size_t maxThreads = kDefaultMaxThreads);
  // shutdown(): a program joins the shared pool's threads at exit.
  ~BlockingPool();
  BlockingPool(const BlockingPool&) = delete;
  BlockingPool& operator=(const BlockingPool&) = delete;

  // Any thread. A job must not throw.
  void submit(std::function<void()> job);
  // Drops the jobs not yet started, waits up to `bound` for the running ones to end and joins their
  // threads; a thread still busy after that is left to finish on its own. Later jobs get new
  // threads. A library calls it before it is unloaded: Windows joins no thread while it unloads one.
  void shutdown(std::chrono::milliseconds bound = kDefaultShutdownBound);
  std::size_t threadCount() const;

  // The pool of runBlocking.
  static BlockingPool& shared();

 private:
  struct Worker {
    std::thread thread;
    bool exited = false;
  };
  // Outlives the pool while a thread left busy by shutdown() still runs.
  struct Crew {
    std::mutex mutex;
    std::condition_variable work;    // a job came, or the stop
    std::condition_variable exited;  // a worker has ended
    std::deque<std::function<void()>> jobs;
    std::list<Worker> workers;
    std::size_t idle = 0;
    bool stopping = false;
  };
  static void serve(const std::shared_ptr<Crew>& crew, Worker* self);
  std::shared_ptr<Crew> crew() const;

  const std::size_t maxThreads_;
  mutable std::mutex crewMutex_;
  std::shared_ptr<Crew> crew_;
};

}  // namespace toolkit
