// The test of a folder's security: owned by Administrators or SYSTEM, and no access list entry
// lets anyone else change the folder or what is (or will be) in it.
#pragma once

#include <windows.h>

namespace platform {

bool isTrustedFolderSecurity(PSECURITY_DESCRIPTOR descriptor);

}  // namespace platform
