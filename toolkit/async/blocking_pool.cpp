#include "toolkit/async/blocking_pool.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace toolkit {

BlockingPool::BlockingPool(std::size_t maxThreads)
    : maxThreads_(std::max<std::size_t>(maxThreads, 1)), crew_(std::make_shared<Crew>()) {}

BlockingPool::~BlockingPool() { shutdown(); }

BlockingPool& BlockingPool::shared() {
  static BlockingPool pool;
  return pool;
}

std::shared_ptr<BlockingPool::Crew> BlockingPool::crew() const {
  std::lock_guard lock(crewMutex_);
  return crew_;
}

void BlockingPool::submit(std::function<void()> job) {
  submit([job = std::move(job)](std::stop_token) { job(); });
}

void BlockingPool::submit(std::function<void(std::stop_token)> job) {
  std::shared_ptr<Crew> crew = this->crew();
  std::lock_guard lock(crew->mutex);
  if (crew->stopping) return;  // handed in on another thread while a shutdown began: its threads may be gone
  crew->jobs.push_back(std::move(job));
  if (crew->idle < crew->jobs.size() && crew->workers.size() < maxThreads_) {
    Worker& worker = crew->workers.emplace_back();
    try {
      worker.thread = std::thread([crew, self = &worker] { serve(crew, self); });
    } catch (...) {
      crew->workers.pop_back();
      if (!crew->workers.empty()) return;  // the job waits for a thread that exists
      crew->jobs.pop_back();
      throw;
    }
  }
  crew->work.notify_one();
}

void BlockingPool::serve(const std::shared_ptr<Crew>& crew, Worker* self) {
  std::unique_lock lock(crew->mutex);
  for (;;) {
    ++crew->idle;
    crew->work.wait(lock, [&] { return crew->stopping || !crew->jobs.empty(); });
    --crew->idle;
    if (crew->jobs.empty()) break;  // stopping, and every job has been taken
    std::function<void(std::stop_token)> job = std::move(crew->jobs.front());
    crew->jobs.pop_front();
    lock.unlock();
    job(crew->stop.get_token());
    job = nullptr;  // what it holds goes outside the lock
    lock.lock();
  }
  self->exited = true;
  crew->exited.notify_all();
}

void BlockingPool::shutdown(std::chrono::milliseconds bound) {
  std::shared_ptr<Crew> crew;
  {
    // Stopped before it is replaced: once threadCount() counts the new crew, the old one takes no new job.
    std::lock_guard slot(crewMutex_);
    crew = std::exchange(crew_, std::make_shared<Crew>());
    std::lock_guard lock(crew->mutex);
    crew->stopping = true;
    crew->work.notify_all();
  }
  crew->stop.request_stop();  // outside the locks: the jobs' stop callbacks run here
  std::vector<std::thread> ended;
  std::deque<std::function<void(std::stop_token)>> dropped;
  {
    std::unique_lock lock(crew->mutex);
    crew->exited.wait_for(lock, bound, [&] {
      return std::all_of(crew->workers.begin(), crew->workers.end(), [](const Worker& w) { return w.exited; });
    });
    dropped.swap(crew->jobs);  // past the bound: what has not started never will
    for (Worker& worker : crew->workers) {
      if (!worker.thread.joinable()) continue;
      if (worker.exited) {
        ended.push_back(std::move(worker.thread));
      } else {
        worker.thread.detach();  // its entry stays: the thread still writes to it
      }
    }
  }
  dropped.clear();
  for (std::thread& thread : ended) thread.join();
}

std::size_t BlockingPool::threadCount() const {
  std::shared_ptr<Crew> crew = this->crew();
  std::lock_guard lock(crew->mutex);
  return crew->workers.size();
}

}  // namespace toolkit
