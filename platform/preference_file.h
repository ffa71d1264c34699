// The preference store's file: one JSON object, written atomically. Blocking; the store calls
// it on a worker thread.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "platform/preference_values.h"

namespace platform {

using LogFunction = std::function<void(const std::string& line)>;

class PreferenceFile {
 public:
  // The store's file inside the user's roaming application data: "<dir>/Quorvel/preferences.json".
  static std::filesystem::path defaultLocation(const std::filesystem::path& roamingAppDataDir);

  PreferenceFile(std::filesystem::path file, LogFunction log);

  // Reads the file. A missing file gives no values. A file that does not hold a JSON object is
  // renamed aside ("<name>.corrupt-<seconds since 1970>"), reported once through the log, and
  // gives no values. A temporary file left by an interrupted write is removed.
  PreferenceValues load();
  // Writes all values (creating the folder); throws PreferenceException on failure, leaving the
  // file as it was.
  void save(const PreferenceValues& values, const std::function<void()>& beforeRename = {});

  const std::filesystem::path& path() const { return file_; }

 private:
  std::filesystem::path file_;
  LogFunction log_;
};

}  // namespace platform
