#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <memory>
#include <string>

#include "platform/crypto.h"
#include "platform/errors.h"
#include "platform/protected_folder.h"
#include "platform/win32/protected_folder_check.h"

namespace platform {
namespace {

// Owner Administrators; SYSTEM and Administrators may do anything, in the folder and everything
// made in it; no access list of the parent flows in; nobody else is named.
constexpr wchar_t kProtectedSddl[] = L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";

struct LocalMemory {
  void* p = nullptr;
  ~LocalMemory() {
    if (p) LocalFree(p);
  }
};

bool isRealFolder(const std::filesystem::path& folder) {
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
         !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool hasTrustedSecurity(const std::filesystem::path& folder) {
  LocalMemory descriptor;
  PSID owner = nullptr;
  PACL dacl = nullptr;
  const DWORD rc = GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                         &owner, nullptr, &dacl, nullptr, &descriptor.p);
  return rc == ERROR_SUCCESS && isTrustedFolderSecurity(static_cast<PSECURITY_DESCRIPTOR>(descriptor.p));
}

// Creates `folder` with the protected access list; false when it exists already.
bool createProtected(const std::filesystem::path& folder) {
  LocalMemory descriptor;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kProtectedSddl, SDDL_REVISION_1, &descriptor.p, nullptr))
    throw SystemException("ConvertStringSecurityDescriptorToSecurityDescriptorW", static_cast<long>(GetLastError()));
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.p, FALSE};
  if (CreateDirectoryW(folder.c_str(), &attributes)) return true;
  const DWORD error = GetLastError();
  if (error == ERROR_ALREADY_EXISTS) return false;
  throw SystemException("CreateDirectoryW " + folder.filename().string(), static_cast<long>(error));
}

// Wine, for one, gives every folder an access list made from its file mode, whatever it was
// created with: a folder made just now with the protected list shows whether this system keeps it.
bool systemKeepsAccessLists(const std::filesystem::path& parent) {
  const auto probe = parent / (".quorvel-probe-" + toHex(randomBytes(4)));
  if (!createProtected(probe)) return true;
  const bool kept = hasTrustedSecurity(probe);
  RemoveDirectoryW(probe.c_str());
  return kept;
}

}  // namespace

bool isProtectedFolder(const std::filesystem::path& folder) { return isRealFolder(folder) && hasTrustedSecurity(folder); }

void ensureProtectedFolder(const std::filesystem::path& folder) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    if (createProtected(folder)) return;
    if (isProtectedFolder(folder)) return;
    if (isRealFolder(folder) && !systemKeepsAccessLists(folder.parent_path())) return;
    auto aside = folder;
    aside += ".untrusted-" + toHex(randomBytes(4));
    if (!MoveFileExW(folder.c_str(), aside.c_str(), 0))
      throw SystemException("MoveFileExW " + folder.filename().string(), static_cast<long>(GetLastError()));
  }
  throw SystemException("no protected folder " + folder.filename().string(), ERROR_ALREADY_EXISTS);
}

}  // namespace platform
