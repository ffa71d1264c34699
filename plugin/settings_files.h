// System calls of the settings store, one backend per system.
#pragma once

#include <filesystem>
#include <string>

namespace quorvel::settings_files {

// The user's local application-data folder; raises std::runtime_error when it cannot be resolved.
std::filesystem::path LocalAppDataFolder();
// Moves `from` over `to`, replacing a file (or a link itself) at `to`; false with a text on failure.
bool MoveOver(const std::filesystem::path& from, const std::filesystem::path& to, std::string* error);

}  // namespace quorvel::settings_files
