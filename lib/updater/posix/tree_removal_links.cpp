/*
 * Tells symbolic links from other entries without following them and removes just the link; one
 * that is already gone counts as removed.
 */
#include <system_error>

#include "lib/updater/tree_removal.h"

namespace app {

bool isLinkOrJunction(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_symlink(std::filesystem::symlink_status(path, error));
}

bool removeLinkItself(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::remove(path, error);
  return !error;
}

}  // namespace app
