// What an update leaves in the user's temporary folder and its removal at the next start.
#pragma once

#include <filesystem>
#include <string_view>

namespace app {

inline constexpr char kUpdateLeftoverPrefix[] = "Quorvel-update-";

// The downloaded installer, the staging folder and its backup, the update script; not the update
// log ("Quorvel-update.log") nor a failure marker. Letter case counts.
bool isUpdateLeftoverName(std::string_view name);

// Removes every direct entry of `tempDir` with a leftover name, in listing order; an entry that
// cannot be removed is skipped; links and junctions are removed themselves, never followed.
// Never throws: a listing that fails ends the clean-up, and a failure of the clean-up itself is
// logged.
void removeUpdateLeftovers(const std::filesystem::path& tempDir) noexcept;

}  // namespace app
