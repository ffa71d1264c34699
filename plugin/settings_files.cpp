/*
 * Wraps the durable file helpers, turning their failures into texts for the settings store. The
 * error text is written just on failure, and the pointer must not be null.
 */
#include "plugin/settings_files.h"

#include <cstring>
#include <string>

#include "base/durable_file.h"

namespace quorvel::settings_files {

WriteResult WriteFlushed(const std::filesystem::path& file, const std::string& bytes, std::string* error) {
  const auto failure = WriteFileFlushed(file, bytes, 0644);
  if (!failure) return WriteResult::kWritten;
  // Told apart so the caller knows whether a file was created that it has to remove.
  if (failure->step == FileWriteFailure::Step::kCreate) {
    *error = "Failed to open settings file for write";
    return WriteResult::kNotCreated;
  }
  *error = "Failed to write settings file";
  return WriteResult::kNotWritten;
}

bool MoveOver(const std::filesystem::path& from, const std::filesystem::path& to, std::string* error) {
  const long code = MoveFileOver(from, to);
  // Zero is success; other values are system error codes.
  if (code == 0) return true;
#ifdef _WIN32
  *error = "Failed to replace settings file: error " + std::to_string(static_cast<unsigned long>(code));
#else
  *error = std::string("Failed to replace settings file: ") + std::strerror(static_cast<int>(code));
#endif
  return false;
}

}  // namespace quorvel::settings_files
