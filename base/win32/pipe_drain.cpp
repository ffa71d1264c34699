/*
 * Makes a pipe for a child's output and reads it with blocking calls until it closes, fails, is
 * cancelled or the receiver declines. The line reader sits on the piece reader and holds back an
 * unfinished line between pieces. The caller must close its own write end once the child has it,
 * or the drain never sees the pipe close.
 */
#include "base/win32/pipe_drain.h"

#include <string>
#include <vector>

namespace quorvel {

std::optional<OutputPipe> OpenOutputPipe() {
  OutputPipe pipe;
  SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
  if (!CreatePipe(pipe.read.put(), pipe.write.put(), &inheritable, 0)) return std::nullopt;
  // CreatePipe made both ends inheritable; only the write end should stay so.
  pipe.read_private = SetHandleInformation(pipe.read.get(), HANDLE_FLAG_INHERIT, 0) != 0;
  return pipe;
}

DrainResult DrainPipe(HANDLE pipe, const DrainReceiver& receive, size_t max_piece) {
  std::vector<char> buffer(max_piece > 0 ? max_piece : 1);
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(pipe, buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr)) {
      const DWORD error = GetLastError();
      if (error == ERROR_BROKEN_PIPE) return {DrainEnd::kClosed};
      if (error == ERROR_OPERATION_ABORTED) return {DrainEnd::kCancelled};
      return {DrainEnd::kFailed, error};
    }
    if (read > 0 && !receive(std::string_view(buffer.data(), read))) return {DrainEnd::kStopped};
  }
}

DrainResult DrainPipeLines(HANDLE pipe, const DrainReceiver& receive) {
  std::string pending;
  const DrainResult result = DrainPipe(pipe, [&](std::string_view text) {
    pending.append(text);
    size_t start = 0;
    // With "a\r\nb" the receiver gets "a", and "b" waits for more text or the end. Each view
    // points into pending, so it holds only during the call.
    for (size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1) {
      std::string_view line(pending.data() + start, end - start);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (!receive(line)) return false;
    }
    pending.erase(0, start);
    return true;
  });
  // After a stop the receiver is not called again; after any other end, even a failure, the rest
  // is handed over.
  if (result.end != DrainEnd::kStopped && !pending.empty()) {
    std::string_view line(pending);
    if (line.back() == '\r') line.remove_suffix(1);
    if (!receive(line)) return {DrainEnd::kStopped};
  }
  return result;
}

}  // namespace quorvel
