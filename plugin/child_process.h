// What the start, switch and stop sequences need of a running child program, and how long they
// wait for it. The Win32 side implements these over process handles; tests use fakes.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "plugin/route_table.h"  // kStillActive, the exit code of a process that still runs

namespace quorvel {

using Millis = std::chrono::milliseconds;

enum class WaitResult { kExited, kTimeout, kFailed };

// Console control events as the system numbers them.
enum class ConsoleEvent : uint32_t { kCtrlC = 0, kCtrlBreak = 1 };

const char* ConsoleEventName(uint32_t event);
inline const char* ConsoleEventName(ConsoleEvent event) {
  return ConsoleEventName(static_cast<uint32_t>(event));
}

// Pauses of the sequences. The system clock sleeps; a test clock only counts.
class SequenceClock {
 public:
  virtual ~SequenceClock() = default;
  virtual void SleepFor(Millis duration) = 0;
};

SequenceClock& SystemSequenceClock();

}  // namespace quorvel
