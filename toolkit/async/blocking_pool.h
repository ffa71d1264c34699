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
#include <stop_token>
#include <thread>

namespace toolkit {

// At most `maxThreads` threads, each made only when a job waits and no thread is free, and kept for
// later jobs until shutdown(). Jobs start in the order submitted. A job that can give up early (a
// request, a connection) takes a std::stop_token: shutdown() raises it.
class BlockingPool {
 public:
  static constexpr std::size_t kDefaultMaxThreads = 16;
  // How long shutdown() waits for the jobs by default.
  static constexpr std::chrono::milliseconds kDefaultShutdownBound{10000};

  explicit BlockingPool(std::size_t maxThreads = kDefaultMaxThreads);
  // shutdown(): a program joins the shared pool's threads at exit.
  ~BlockingPool();
  BlockingPool(const BlockingPool&) = delete;
  BlockingPool& operator=(const BlockingPool&) = delete;

  // Any thread. A job must not throw.
  void submit(std::function<void()> job);
  void submit(std::function<void(std::stop_token)> job);
  // Raises the jobs' stop, then waits up to `bound` for every job to end, those not yet started
  // included (they start with the stop raised), and joins the threads. Work that cannot give up (a
  // store write) is thus waited for, within the bound. Past it, the jobs not yet started are
  // dropped and a thread still busy is left to finish on its own. Later jobs get new threads. A
  // library calls it before it is unloaded: Windows joins no thread while it unloads one.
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
    std::deque<std::function<void(std::stop_token)>> jobs;
    std::stop_source stop;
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
