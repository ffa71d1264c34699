/*
 * Gives log names for console control events and the real sleeping clock behind SequenceClock.
 */
#include "plugin/child_process.h"

#include <thread>

namespace quorvel {

const char* ConsoleEventName(uint32_t event) {
  switch (event) {
    case 0: return "CTRL+C";
    case 1: return "CTRL+BREAK";
    default: return "CTRL_EVENT";
  }
}

namespace {
class RealSequenceClock final : public SequenceClock {
 public:
  void SleepFor(Millis duration) override { std::this_thread::sleep_for(duration); }
};
}  // namespace

SequenceClock& SystemSequenceClock() {
  // Built on first use and shared by later callers; it holds no state.
  static RealSequenceClock clock;
  return clock;
}

}  // namespace quorvel
