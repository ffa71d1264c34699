// The channel's worker threads and the plugin's lifetime. Start and stop sequences take turns in
// the order their calls arrived, whatever order their threads start in; configuration tests run
// beside them. Once the plugin begins to go, work that has not begun is refused (it must not
// touch the plugin), and the plugin waits for the work that has begun.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>

namespace quorvel {

class WorkerTracker {
 public:
  // As the call arrives (on the platform thread): its place in the line of sequences; none once
  // closing began.
  std::optional<uint64_t> TakeTurn();
  // On the worker: waits for the earlier places to end. False when closing began first; the
  // worker then leaves the plugin alone. After true the worker runs and then calls EndTurn.
  bool AwaitTurn(uint64_t turn);
  // Ends a place, also one whose worker never ran or was refused.
  void EndTurn(uint64_t turn);

  // Work without a place in line; false once closing began.
  bool TryBegin();
  void End();
  bool open();

  // Refuses all work that has not begun and waits until none runs. Waits with no bound: every
  // sequence and test bounds its own waits. `slow` is called once if it takes longer than `warn_after`.
  void CloseAndWait(std::chrono::milliseconds warn_after, void (*slow)() = nullptr);

 private:
  bool Idle() const { return !turn_running_ && running_ == 0; }

  std::mutex mutex_;
  std::condition_variable changed_;
  uint64_t next_turn_ = 0;
  uint64_t serving_ = 0;
  std::set<uint64_t> ended_early_;
  bool turn_running_ = false;
  int running_ = 0;
  bool closing_ = false;
};

}  // namespace quorvel
