// A child's output pipe and the reading of it: the pieces as they come, or whole lines.
#pragma once

#include <windows.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

#include "base/win32/owned_handle.h"

namespace quorvel {

// The child inherits the write end (hand it over in StandardHandles); the read end stays here.
struct OutputPipe {
  OwnedHandle read;
  OwnedHandle write;
  bool read_private = false;  // the read end is kept from inheritance (false: that call failed)
};

// None when the pipe cannot be made (GetLastError tells why).
std::optional<OutputPipe> OpenOutputPipe();

enum class DrainEnd {
  kClosed,     // every write end has closed
  kCancelled,  // a read was cancelled (CancelIoEx)
  kStopped,    // the receiver asked to stop
  kFailed,     // a read failed otherwise
};

struct DrainResult {
  DrainEnd end = DrainEnd::kClosed;
  DWORD error = 0;  // kFailed: the system's error number
};

// Takes what was read; false stops the drain.
using DrainReceiver = std::function<bool(std::string_view text)>;

// Reads the pipe until it ends, handing over each piece (at most max_piece bytes) as it comes;
// a read of no bytes is passed over.
DrainResult DrainPipe(HANDLE pipe, const DrainReceiver& receive, size_t max_piece = 4096);

// The same, a line at a time without its line break (LF, or CR LF); a last line without one is
// handed over when the pipe ends.
DrainResult DrainPipeLines(HANDLE pipe, const DrainReceiver& receive);

}  // namespace quorvel
