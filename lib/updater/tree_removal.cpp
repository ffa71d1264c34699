/*
 * Removes a tree depth first, testing each entry for a link before going into it.
 */
#include "lib/updater/tree_removal.h"

#include <system_error>
#include <vector>

namespace app {

bool removeTreeNoFollow(const std::filesystem::path& path) {
  std::error_code error;
  const auto status = std::filesystem::symlink_status(path, error);
  if (status.type() == std::filesystem::file_type::not_found) return true;
  if (error) return false;
  if (isLinkOrJunction(path)) return removeLinkItself(path);
  if (std::filesystem::is_directory(status)) {
    // Collected first, so nothing is deleted while the directory is being read.
    std::vector<std::filesystem::path> children;
    for (std::filesystem::directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
      children.push_back(it->path());
    }
    // Results are ignored here: a child that stays makes the removal of its folder fail, and so
    // the call returns false.
    for (const auto& child : children) removeTreeNoFollow(child);
  }
  std::filesystem::remove(path, error);
  return !error;
}

}  // namespace app
