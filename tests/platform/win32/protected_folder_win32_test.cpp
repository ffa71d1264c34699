// The folder for what an elevated program takes later: made with an access list for
// Administrators and SYSTEM alone. Wine keeps no access lists (it shows one made from the file
// mode), so here the list's reading is tested on descriptors, and the folder's making on Wine.
#include <windows.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <fstream>

#include "platform/protected_folder.h"
#include "platform/win32/protected_folder_check.h"
#include "tests/platform/temp_dir.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

bool trusted(const wchar_t* sddl) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  EXPECT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr)) << sddl;
  const bool result = isTrustedFolderSecurity(descriptor);
  LocalFree(descriptor);
  return result;
}

TEST(ProtectedFolderSecurityTest, OnlyAdministratorsAndSystemMayChangeIt) {
  const struct {
    const wchar_t* sddl;
    bool trusted;
  } cases[] = {
      {L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)", true},
      {L"O:SYD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FR;;;BU)", true},  // others may read
      {L"O:BAD:P(A;OICI;FA;;;SY)(D;OICI;FA;;;WD)", true},
      {L"O:S-1-5-21-1-2-3-1001D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)", false},  // a user owns it
      {L"O:BAD:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1301bf;;;BU)", false},  // users may modify
      {L"O:BAD:(A;OICI;FA;;;SY)(A;;0x2;;;BU)", false},                           // users may add files
      {L"O:BAD:(A;OICI;FA;;;SY)(A;OICIIO;GA;;;CO)", false},  // whoever makes a file inside owns it
      {L"O:BAD:(A;;WD;;;WD)", false},                         // anyone may change the list
  };
  for (const auto& c : cases) EXPECT_EQ(trusted(c.sddl), c.trusted) << fs::path(c.sddl).string();

  // No list at all: anyone may do anything.
  SECURITY_DESCRIPTOR open{};
  ASSERT_TRUE(InitializeSecurityDescriptor(&open, SECURITY_DESCRIPTOR_REVISION));
  BYTE administrators[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof administrators;
  ASSERT_TRUE(CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size));
  ASSERT_TRUE(SetSecurityDescriptorOwner(&open, administrators, FALSE));
  ASSERT_TRUE(SetSecurityDescriptorDacl(&open, TRUE, nullptr, FALSE));
  EXPECT_FALSE(isTrustedFolderSecurity(&open));
}

TEST(ProtectedFolderTest, IsMadeWhenMissingAndKeptWithItsFiles) {
  TempDir dir;
  const fs::path folder = dir.path() / "Quorvel";
  ensureProtectedFolder(folder);
  ASSERT_TRUE(fs::is_directory(folder));
  std::ofstream(folder / "staged") << "x";
  ensureProtectedFolder(folder);
  EXPECT_TRUE(fs::exists(folder / "staged"));
}

TEST(ProtectedFolderTest, AFileOfThatNameIsMovedAside) {
  TempDir dir;
  const fs::path folder = dir.path() / "Quorvel";
  std::ofstream(folder) << "planted";
  ensureProtectedFolder(folder);
  EXPECT_TRUE(fs::is_directory(folder));
  int aside = 0;
  for (const auto& entry : fs::directory_iterator(dir.path()))
    aside += entry.path().filename().string().starts_with("Quorvel.untrusted-");
  EXPECT_EQ(aside, 1);
}

}  // namespace
}  // namespace platform
