/*
 * Appends time-stamped lines to one log file shared by the whole process. Log opens the file on
 * first use if Init has not, formats the line and hands it to WriteLine, which writes and counts
 * bytes so the file is trimmed from time to time. One mutex guards the file handle, paths and
 * counter, while the atomic flag lets Log look for an open file without locking.
 */
#include "plugin/logger.h"

#include <cstdio>
#include <cstdlib>

#include "base/log_file_bound.h"
#include "native/constants.h"
#include "plugin/log_file.h"

namespace quorvel {

const char* LogLevelName(int32_t level) {
  switch (level) {
    case kLogDebug: return "DEBUG";
    case kLogWarn: return "WARN";
    case kLogError: return "ERROR";
    default: return "INFO";
  }
}

// Runs outside the lock, so it uses the localtime variants that fill a caller's buffer instead of
// a shared one.
std::string FormatLogLine(std::time_t now, int32_t level, std::string_view message) {
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  std::string line;
  // The stamp takes 19 characters, the longest level 5, and brackets, spaces and dash 6: 30 in
  // all, within the 32 reserved.
  line.reserve(32 + message.size());
  line.append("[").append(stamp).append("] ").append(LogLevelName(level)).append(" - ").append(message);
  return line;
}

std::string LogStartLine(const std::string& path) { return "[INFO] Logger initialized, writing to: " + path; }

// An absolute path is used as given. A relative or empty one is placed in the folder, the empty
// one under the default file name.
std::string ResolveLogPath(const std::string& folder, const std::string& path) {
  const std::string name = path.empty() ? std::string(kLogFileName) : path;
  if (!path.empty() && log_file::IsAbsolute(path)) return path;
  if (folder.empty()) return name;
  return folder + log_file::Separator() + name;
}

namespace {
void CloseInstanceAtExit() { Logger::Instance().Close(); }
}  // namespace

Logger& Logger::Instance() {
  // Deliberately never destroyed: threads that still run while the process ends may log.
  static Logger& instance = [] () -> Logger& {
    Logger* logger = new Logger();
    std::atexit(CloseInstanceAtExit);
    return *logger;
  }();
  return instance;
}

void Logger::Init(const std::string& path) {
  std::lock_guard<std::mutex> guard(lock_);
  // Tested again under the lock: when two threads log first at the same moment, the second finds
  // the work done and does not open the file twice.
  if (initialised_.load()) return;
  std::string folder;
  if (!log_file::ExecutableFolder(&folder)) {
    std::fputs("Logger: failed to get exe path, fallback to current dir\n", stderr);
    folder = log_file::CurrentFolder();
  }
  log_file_path_ = ResolveLogPath(folder, path);
  if (file_ != log_file::kInvalid) {
    log_file::Close(file_);
    file_ = log_file::kInvalid;
  }
  unsigned long error = 0;
  file_ = log_file::OpenForAppend(log_file_path_, &error);
  if (file_ == log_file::kInvalid) {
    // Every later line tries again (the file may become writable); one message is enough.
    if (!open_failure_told_) {
      std::fprintf(stderr, "Logger: failed to open log file (Init): %s err=%lu\n", log_file_path_.c_str(), error);
    }
    open_failure_told_ = true;
    log_file_path_.clear();
    return;
  }
  bound_path_ = log_file::FileSystemPath(log_file_path_);
  KeepWithinBound();
  log_file::Write(file_, LogStartLine(log_file_path_) + "\r\n", &error);
  initialised_.store(true);
}

// The caller must hold lock_; taking it here would deadlock, since both callers already have it.
void Logger::KeepWithinBound() {
  written_since_check_ = 0;
  TrimFileToTail(bound_path_);
}

void Logger::Log(int32_t level, const std::string& message) {
  if (!initialised_.load()) {
    Init(std::string());
    // With no file to write to, the message is dropped and the caller is not told.
    if (!initialised_.load()) return;
  }
  WriteLine(FormatLogLine(std::time(nullptr), level, message));
}

void Logger::WriteLine(const std::string& line) {
  std::lock_guard<std::mutex> guard(lock_);
  // Close may have run on another thread after Log checked the flag, so the state is tested again
  // under the lock.
  if (!initialised_.load() || file_ == log_file::kInvalid || log_file_path_.empty()) return;
  unsigned long error = 0;
  if (!log_file::Write(file_, line + "\r\n", &error)) {
    std::fprintf(stderr, "Logger: WriteFile failed err=%lu\n", error);
    return;
  }
  // The 2 counts the line break's bytes. Trimming waits until enough bytes have built up, which
  // spares a file check per line.
  written_since_check_ += line.size() + 2;
  if (written_since_check_ >= kBoundCheckBytes) KeepWithinBound();
}

// Calling it twice does no harm. Clearing the flag also means that a later Log call opens the
// default file again.
void Logger::Close() {
  std::lock_guard<std::mutex> guard(lock_);
  initialised_.store(false);
  if (file_ != log_file::kInvalid) {
    log_file::Close(file_);
    file_ = log_file::kInvalid;
  }
  log_file_path_.clear();
  bound_path_.clear();
}

std::string Logger::path() {
  // Returns a copy made under the lock; it is empty until a file has been opened and again after
  // Close.
  std::lock_guard<std::mutex> guard(lock_);
  return log_file_path_;
}

}  // namespace quorvel
