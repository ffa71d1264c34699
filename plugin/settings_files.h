// File operations of the settings store: the known folder per system, the write and the move
// over the shared durable file helpers.
#pragma once

#include <filesystem>
#include <string>

namespace quorvel::settings_files {

// The user's local application-data folder; raises std::runtime_error when it cannot be resolved.
std::filesystem::path LocalAppDataFolder();
enum class WriteResult { kWritten, kNotCreated, kNotWritten };
// Creates (or empties) `file`, writes bytes and flushes them to the disk. On failure the text is
// "Failed to open settings file for write" or "Failed to write settings file".
WriteResult WriteFlushed(const std::filesystem::path& file, const std::string& bytes, std::string* error);
// Moves `from` over `to`, replacing a file (or a link itself) at `to`; false with a text on failure.
bool MoveOver(const std::filesystem::path& from, const std::filesystem::path& to, std::string* error);

}  // namespace quorvel::settings_files
