// Deleting a folder with everything in it without ever following a symbolic link or a junction:
// a link found on the way is removed itself, what it points to is left alone.
#pragma once

#include <filesystem>

namespace app {

// True when `path` is gone afterwards (also when it never existed). Failures of single entries
// are skipped; the rest is still removed.
bool removeTreeNoFollow(const std::filesystem::path& path);

// A symbolic link or (on Windows) any reparse point such as a junction.
bool isLinkOrJunction(const std::filesystem::path& path);
// Removes the link, never its target.
bool removeLinkItself(const std::filesystem::path& path);

}  // namespace app
