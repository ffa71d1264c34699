// The preference store's file: one JSON object, written atomically. Blocking; the store calls
// it on a worker thread.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/preference_values.h"

namespace platform {

using LogFunction = std::function<void(const std::string& line)>;

class PreferenceFile {
 public:
  // The store's file inside the user's roaming application data: "<dir>/Quorvel/preferences.json".
  static std::filesystem::path defaultLocation(const std::filesystem::path& roamingAppDataDir);

  // Waits between two tries to open a file that is there but cannot be opened yet.
  using RetryPause = std::function<void()>;
  static constexpr int kOpenTries = 20;

  // `retryPause` (50 ms when none is given) runs between the tries of load().
  PreferenceFile(std::filesystem::path file, LogFunction log, RetryPause retryPause = {});

  // Reads the file. A missing file gives no values. A file that does not hold a JSON object is
  // renamed aside ("<name>.corrupt-<seconds since 1970>"), reported once through the log, and
  // gives no values. A file that is there but cannot be read (access refused, held open by
  // another program) is tried again for a short while (kOpenTries tries: such locks are mostly
  // brief, a scanner's or a replace's); when it still does not read, it gives no values, is
  // reported through the log and marks the file unreadable. A temporary file left by an interrupted write is removed.
  PreferenceValues load();
  // Reads an unreadable file again: its values once it reads, none (and still unreadable) while
  // it does not.
  std::optional<PreferenceValues> reload();
  // The last load found the file there but could not read it; every save fails until a load
  // reads it.
  bool isUnreadable() const { return unreadable_; }
  // Writes all values (creating the folder); throws PreferenceException on failure, leaving the
  // file as it was.
  void save(const PreferenceValues& values, const std::function<void()>& beforeRename = {});

  const std::filesystem::path& path() const { return file_; }

 private:
  std::filesystem::path file_;
  LogFunction log_;
  RetryPause retryPause_;
  std::atomic<bool> unreadable_{false};
};

}  // namespace platform
