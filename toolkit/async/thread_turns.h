#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>

namespace toolkit {

// Blocking work on threads of its own, one at a time in the order it was handed in, whatever order
// its threads start in: the thread-side counterpart of SequencedQueue, for code without an event
// loop. Work that needs no turn runs beside it, counted. Once closing began, work that has not
// begun is refused (it must no longer touch its owner) and closing waits for the work that runs.
// Safe from any thread.
class ThreadTurns {
 public:
  // As the work is handed in: its place in line; none once closing began.
  std::optional<uint64_t> takeTurn();
  // On the work's thread: waits for the earlier places to end. False when closing began first;
  // the work then leaves its owner alone. After true the work runs and then calls endTurn.
  bool awaitTurn(uint64_t turn);
  // Ends a place, also one whose work never ran or was refused.
  void endTurn(uint64_t turn);

  // Work without a place in line; false once closing began. Work that began calls end() when done.
  bool tryBegin();
  void end();
  bool open();

  // Refuses all work that has not begun and waits until none runs. Waits with no bound: the work
  // bounds its own waits. `slow` is called once if it takes longer than `warnAfter`.
  void closeAndWait(std::chrono::milliseconds warnAfter, void (*slow)() = nullptr);

 private:
  bool idle() const { return !turnRunning_ && running_ == 0; }

  std::mutex mutex_;
  std::condition_variable changed_;
  uint64_t nextTurn_ = 0;
  uint64_t serving_ = 0;
  std::set<uint64_t> endedEarly_;
  bool turnRunning_ = false;
  int running_ = 0;
  bool closing_ = false;
};

}  // namespace toolkit
