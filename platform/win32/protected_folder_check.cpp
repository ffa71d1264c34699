/*
 * Judges a security descriptor already in memory, first by its owner and then entry by entry
 * through its access list. Anything missing, unreadable or of an unknown kind gives false, so true
 * needs every step to succeed.
 */
#include "platform/win32/protected_folder_check.h"

namespace platform {
namespace {

// Generic rights are listed beside the specific ones because an inherit-only entry can hold them
// unmapped.
constexpr ACCESS_MASK kChangingRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_WRITE_ATTRIBUTES |
                                        FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE |
                                        GENERIC_ALL | MAXIMUM_ALLOWED;

bool isAdministratorsOrSystem(PSID sid) {
  return sid && IsValidSid(sid) && (IsWellKnownSid(sid, WinBuiltinAdministratorsSid) || IsWellKnownSid(sid, WinLocalSystemSid));
}

}  // namespace

bool isTrustedFolderSecurity(PSECURITY_DESCRIPTOR descriptor) {
  if (!descriptor) return false;
  PSID owner = nullptr;
  BOOL ownerDefaulted = FALSE;
  if (!GetSecurityDescriptorOwner(descriptor, &owner, &ownerDefaulted) || !isAdministratorsOrSystem(owner)) return false;
  BOOL present = FALSE, daclDefaulted = FALSE;
  PACL dacl = nullptr;
  if (!GetSecurityDescriptorDacl(descriptor, &present, &dacl, &daclDefaulted) || !present || !dacl) return false;  // no list: anyone
  ACL_SIZE_INFORMATION size{};
  if (!GetAclInformation(dacl, &size, sizeof size, AclSizeInformation)) return false;
  for (DWORD i = 0; i < size.AceCount; ++i) {
    void* entry = nullptr;
    if (!GetAce(dacl, i, &entry)) return false;
    const auto* header = static_cast<const ACE_HEADER*>(entry);
    // A deny entry can only take rights away. Other kinds than plain allow are refused below, as
    // their layout or conditions may differ.
    if (header->AceType == ACCESS_DENIED_ACE_TYPE) continue;
    // Inherit-only entries count too: they are what a file made inside gets.
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) return false;
    const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
    PSID sid = const_cast<DWORD*>(&allowed->SidStart);
    // Read access for other accounts passes; FILE_APPEND_DATA alone for one of them fails the
    // folder.
    if ((allowed->Mask & kChangingRights) && !isAdministratorsOrSystem(sid)) return false;
  }
  return true;
}

}  // namespace platform
