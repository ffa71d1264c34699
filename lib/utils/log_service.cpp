#include "lib/utils/log_service.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "base/log_file_bound.h"

#include "lib/utils/app_log.h"
#include "lib/utils/date_time.h"
#include "lib/utils/plugin_channel.h"
#include "lib/utils/text.h"
#include "lib/utils/utf8.h"
#include "native/constants.h"
#include "platform/paths.h"

namespace app {
namespace {

std::string formatEntry(const std::string& message) { return "[" + DateTime::now().toIso8601() + "] " + message; }

toolkit::Future<void> completed() { return toolkit::Future<void>::value(); }

toolkit::Future<void> failed() { return toolkit::Future<void>::error(std::current_exception()); }

// The log cannot hold its own failures: standard error does.
void reportToStandardError(const std::string& what) {
  std::fprintf(stderr, "Quorvel log: %s: %s\n", what.c_str(), describeError(std::current_exception()).c_str());
  std::fflush(stderr);
}

}  // namespace

LogService& LogService::instance() {
  static LogService* service = [] {
    auto* made = new LogService([] {
      return platform::createSystemPaths()->executableDir() / quorvel::kLogFileName;
    });
    setAppLogHandler([made](const std::string& message) { toolkit::unawaited(made->log(message)); });
    return made;
  }();
  return *service;
}

LogService::LogService(PathResolver logFilePath) : resolvePath_(std::move(logFilePath)) {}

std::vector<std::string> LogService::readFileLines() const {
  // Only the file's tail: as much as the last kLineLimit lines need, up to what a cut of the
  // file keeps.
  for (uint64_t window = kFirstTailRead;; window *= 4) {
    const std::optional<quorvel::FileTail> tail = quorvel::ReadFileTail(*logFile_, window);
    if (!tail) throw std::runtime_error("Cannot read the log file");
    // Read as bytes: malformed UTF-8 (another writer's bytes) becomes U+FFFD instead of failing.
    std::vector<std::string> lines;
    for (std::string& line : splitLines(decodeUtf8Lossy(tail->bytes))) {
      if (!trimUnicode(line).empty()) lines.push_back(std::move(line));
    }
    if (lines.size() >= kLineLimit || tail->whole || window >= quorvel::kLogFileKeep) return lines;
  }
}

bool LogService::fileOverBoundLocked() const {
  std::error_code error;
  const uintmax_t size = std::filesystem::file_size(*logFile_, error);
  return !error && size > quorvel::kLogFileLimit;
}

void LogService::writeFileLocked(const std::string& text, bool append) const {
  std::ofstream out(*logFile_, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
  out << text;
  out.flush();
  if (!out) throw std::runtime_error("Cannot write the log file");
}

void LogService::replaceEntriesLocked(std::vector<std::string> lines) {
  entries_ = std::move(lines);
  if (entries_.size() > kLineLimit) entries_.erase(entries_.begin(), entries_.end() - kLineLimit);
}

void LogService::publishLocked() { changes_.add(entries_); }

void LogService::useMemoryOnly(std::function<void(const std::string& entry)> mirror) {
  std::lock_guard lock(mutex_);
  memoryOnly_ = true;
  mirror_ = std::move(mirror);
  initialised_ = true;
}

bool LogService::memoryOnly() const {
  std::lock_guard lock(mutex_);
  return memoryOnly_;
}

void LogService::initLocked() {
  if (initialised_) return;
  if (!logFile_) logFile_ = resolvePath_();
  if (!std::filesystem::exists(*logFile_)) {
    if (logFile_->has_parent_path()) std::filesystem::create_directories(logFile_->parent_path());
    writeFileLocked("", true);
  }
  replaceEntriesLocked(readFileLines());
  publishLocked();
  initialised_ = true;
}

toolkit::Future<void> LogService::init() {
  try {
    std::lock_guard lock(mutex_);
    initLocked();
    return completed();
  } catch (...) {
    return failed();
  }
}

toolkit::Future<void> LogService::log(const std::string& message) {
  try {
    std::lock_guard lock(mutex_);
    initLocked();
    const std::string entry = formatEntry(message);
    if (memoryOnly_) {
      entries_.push_back(entry);
      replaceEntriesLocked(std::move(entries_));
      publishLocked();
      if (mirror_) mirror_(entry);
      return completed();
    }
    if (entries_.size() + 1 < kLineLimit && !fileOverBoundLocked()) {
      entries_.push_back(entry);
      publishLocked();
      writeFileLocked(entry + "\n", true);
      return completed();
    }
    // At the bound (of lines, or of the file's size) the file is rewritten. Other writers (the
    // native logger, the tunnel program) may have appended since the last read: read their
    // lines back first.
    std::vector<std::string> lines;
    try {
      lines = readFileLines();
    } catch (const std::exception&) {
      lines = entries_;
    }
    lines.push_back(entry);
    replaceEntriesLocked(std::move(lines));
    publishLocked();
    std::string text;
    for (const std::string& line : entries_) text += line + "\n";
    writeFileLocked(text, false);
  } catch (...) {
    // A failed write loses at most this entry.
    reportToStandardError("an entry was not written");
  }
  return completed();
}

toolkit::Future<void> LogService::reload() {
  try {
    std::lock_guard lock(mutex_);
    initLocked();
    if (!memoryOnly_) replaceEntriesLocked(readFileLines());
    publishLocked();
    return completed();
  } catch (...) {
    return failed();
  }
}

toolkit::Future<void> LogService::clear() {
  try {
    std::lock_guard lock(mutex_);
    initLocked();
    // The file first: lines it still holds would come back with the next reload.
    if (!memoryOnly_) writeFileLocked("", false);
    entries_.clear();
    publishLocked();
    return completed();
  } catch (...) {
    return failed();
  }
}

std::vector<std::string> LogService::logs() const {
  std::lock_guard lock(mutex_);
  return entries_;
}

}  // namespace app
