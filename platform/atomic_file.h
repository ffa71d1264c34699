// Writing a file so that a crash at any moment leaves either the old or the new content:
// the bytes go to "<file>.tmp", are flushed to the disk, then the temporary file replaces the
// file in one rename.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

namespace platform {

// Throws SystemException on failure; the old file then stays as it was. `beforeRename` runs
// after the flush (tests use it to stop the write there).
void writeFileAtomically(const std::filesystem::path& file, std::string_view bytes,
                         const std::function<void()>& beforeRename = {});

// The temporary file that writeFileAtomically uses for `file`.
std::filesystem::path atomicTempPath(const std::filesystem::path& file);

// Replaces `to` by `from` in one step (the file system's rename).
void replaceFile(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace platform
