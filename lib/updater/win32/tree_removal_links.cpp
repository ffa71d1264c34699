#include <windows.h>

#include "lib/updater/tree_removal.h"

namespace app {

bool isLinkOrJunction(const std::filesystem::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool removeLinkItself(const std::filesystem::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  // A directory link or junction goes with RemoveDirectory, which does not enter it; neither
  // call follows the link.
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && RemoveDirectoryW(path.c_str()) != 0) return true;
  return DeleteFileW(path.c_str()) != 0;
}

}  // namespace app
