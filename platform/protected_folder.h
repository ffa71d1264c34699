// Folders for files that an elevated process later reads or runs (an update, a task document):
// on Windows only Administrators and SYSTEM may change what is in them; on the host only this
// user.
#pragma once

#include <filesystem>

namespace platform {

// Makes `folder` (its parent must exist) with that access, or keeps it when it is such a folder
// already: a real folder (no link or junction), owned by Administrators or SYSTEM (the host: this
// user) and writable by nobody else. Anything else of that name is moved aside
// ("<name>.untrusted-<hex>") and the folder is made anew. Where the system keeps no access
// lists (Wine), an existing folder is taken as it is. Throws SystemException.
void ensureProtectedFolder(const std::filesystem::path& folder);

// Whether `folder` is such a folder now.
bool isProtectedFolder(const std::filesystem::path& folder);

}  // namespace platform
