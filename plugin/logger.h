// The native log: one process-wide logger appending lines to "quorvel.log" beside the executable.
// It keeps the shared file within its bound (base/log_file_bound.h): at its opening and after each
// kBoundCheckBytes of its own lines.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

namespace quorvel {

enum LogLevel : int32_t { kLogDebug = 0, kLogInfo = 1, kLogWarn = 2, kLogError = 3 };

// "DEBUG", "INFO", "WARN" or "ERROR"; any other number gives "INFO".
const char* LogLevelName(int32_t level);
// "[YYYY-MM-DD HH:MM:SS] LEVEL - message" in local time, without the line end.
std::string FormatLogLine(std::time_t now, int32_t level, std::string_view message);
// The line that opens each logging run, without the line end.
std::string LogStartLine(const std::string& path);
// Where the log goes: empty `path` gives `folder` + "quorvel.log"; a relative one is joined to
// `folder`; an absolute one stays.
std::string ResolveLogPath(const std::string& folder, const std::string& path);

class Logger {
 public:
  static constexpr uint64_t kBoundCheckBytes = 64 * 1024;

  Logger() = default;
  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;

  // The one logger of the process; never destroyed. The first call registers the exit-time close.
  static Logger& Instance();

  void Init(const std::string& path);
  void Log(int32_t level, const std::string& message);
  void Debug(const std::string& message) { Log(kLogDebug, message); }
  void Info(const std::string& message) { Log(kLogInfo, message); }
  void Warn(const std::string& message) { Log(kLogWarn, message); }
  void Error(const std::string& message) { Log(kLogError, message); }
  void WriteLine(const std::string& line);

  // Closes the file and forgets the path; a later log call opens it again.
  void Close();
  bool initialised() const { return initialised_.load(); }
  std::string path();

 private:
  // Cuts the open file to its bound; the caller holds lock_.
  void KeepWithinBound();

  std::mutex lock_;
  std::atomic<bool> initialised_{false};
  std::string log_file_path_;
  std::filesystem::path bound_path_;  // log_file_path_ as the file system's, for the bound
  intptr_t file_ = -1;  // invalid handle value on both systems
  uint64_t written_since_check_ = 0;
  bool open_failure_told_ = false;  // a log file that cannot be opened is told once a run
};

}  // namespace quorvel
