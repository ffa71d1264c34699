// Writing a file's bytes through to the disk, and replacing one file by another in one step.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace quorvel {

struct FileWriteFailure {
  enum class Step { kCreate, kWrite, kFlush };
  Step step;
  long code;  // the system's error code (GetLastError, errno)
};

// Creates (or empties) `file` (with `posix_mode` as its permissions on POSIX), writes all of
// `bytes`, flushes them to the disk and closes it. A file that was created stays on a failure.
std::optional<FileWriteFailure> WriteFileFlushed(const std::filesystem::path& file, std::string_view bytes,
                                                 unsigned posix_mode);

// Moves `from` over `to` in one step (the file system's rename), replacing a file at `to`. Gives
// the system's error code, 0 when the move was made.
long MoveFileOver(const std::filesystem::path& from, const std::filesystem::path& to);

// Makes the renames made in `folder` durable ("" is the current folder). Nothing to do on Windows,
// where MoveFileOver writes through.
void SyncFolder(const std::filesystem::path& folder);

}  // namespace quorvel
