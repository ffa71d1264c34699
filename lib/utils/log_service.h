// The application's log: the last 250 entries in memory, published on a broadcast stream and
// mirrored in "quorvel.log" beside the executable, which the native logger writes too. Only the
// file's tail is read, and a file past the shared bound (base/log_file_bound.h) is rewritten
// with the entries at the next one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/async/future.h"
#include "toolkit/async/stream.h"

namespace app {

class LogService {
 public:
  static constexpr size_t kLineLimit = 250;
  // The first read of the file's tail; a larger one follows while it holds fewer lines.
  static constexpr uint64_t kFirstTailRead = 64 * 1024;
  // Gives the log file's path; called by the first successful initialisation.
  using PathResolver = std::function<std::filesystem::path()>;

  // The single instance of the application, logging beside the running executable. Making it
  // also routes appLog() into it.
  static LogService& instance();

  // A service of its own on the given file (tests; the application uses instance()).
  explicit LogService(PathResolver logFilePath);
  LogService(const LogService&) = delete;
  LogService& operator=(const LogService&) = delete;

  // Opens (creating it when missing) and loads the file once. Fails when the file cannot be
  // made or read; a later call tries again.
  toolkit::Future<void> init();
  // Adds one entry "[local ISO-8601 time] message"; never fails.
  toolkit::Future<void> log(const std::string& message);
  // Re-reads the file into the entries; fails like init.
  toolkit::Future<void> reload();
  // Empties the file (every writer's lines) and the entries. Fails when the file cannot be
  // emptied; the entries then stay as they are.
  toolkit::Future<void> clear();

  // For a run whose log file cannot be used: from now on entries are kept in memory only and
  // each new one is also handed to `mirror` (standard error in the application).
  void useMemoryOnly(std::function<void(const std::string& entry)> mirror);
  bool memoryOnly() const;

  std::vector<std::string> logs() const;
  toolkit::Stream<std::vector<std::string>> logStream() const { return changes_.stream(); }

 private:
  void initLocked();
  std::vector<std::string> readFileLines() const;
  // The file holds more than the shared log's bound: the next entry rewrites it.
  bool fileOverBoundLocked() const;
  void replaceEntriesLocked(std::vector<std::string> lines);
  void publishLocked();
  void writeFileLocked(const std::string& text, bool append) const;

  PathResolver resolvePath_;
  mutable std::recursive_mutex mutex_;
  std::optional<std::filesystem::path> logFile_;
  std::vector<std::string> entries_;
  bool initialised_ = false;
  bool memoryOnly_ = false;
  std::function<void(const std::string&)> mirror_;
  toolkit::StreamController<std::vector<std::string>> changes_;
};

}  // namespace app
