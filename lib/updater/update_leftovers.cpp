/*
 * Clears the temporary folder of what earlier updates left there, matching entries by name prefix
 * and logging an exception instead of passing it on.
 */
#include "lib/updater/update_leftovers.h"

#include <system_error>
#include <vector>

#include "lib/updater/tree_removal.h"
#include "lib/updater/update_manifest.h"
#include "lib/utils/app_log.h"
#include "lib/utils/plugin_channel.h"

namespace app {

// The hyphen that ends the prefix keeps "Quorvel-update.log" out.
bool isUpdateLeftoverName(std::string_view name) { return name.starts_with(kUpdateLeftoverPrefix); }

void removeUpdateLeftovers(const std::filesystem::path& tempDir) noexcept {
  try {
    std::error_code error;
    std::vector<std::filesystem::path> entries;
    // Paths are collected first, so that nothing is deleted from the folder while it is still
    // being listed.
    for (std::filesystem::directory_iterator it(tempDir, error), end; !error && it != end; it.increment(error)) {
      entries.push_back(it->path());
    }
    for (const auto& entry : entries) {
      const std::string name = utf8FromPath(entry.filename());
      if (name.empty()) return;
      if (isUpdateLeftoverName(name)) removeTreeNoFollow(entry);
    }
  } catch (...) {
    appLog("Update leftovers: the clean-up ended early: " + describeError(std::current_exception()));
  }
}

}  // namespace app
