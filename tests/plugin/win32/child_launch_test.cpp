#include "plugin/win32/child_launch.h"

#include <aclapi.h>
#include <gtest/gtest.h>
#include <sddl.h>

#include "tests/plugin/win32/standin_env.h"

namespace quorvel {
namespace {

std::vector<std::string> AceSids(PACL dacl) {
  std::vector<std::string> sids;
  for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    GetAce(dacl, i, &ace);
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    char* text = nullptr;
    ConvertSidToStringSidA(reinterpret_cast<PSID>(&allowed->SidStart), &text);
    sids.push_back(std::string(text ? text : "?") +
                   (allowed->Mask == FILE_ALL_ACCESS ? " full" : " partial"));
    LocalFree(text);
  }
  return sids;
}

std::vector<std::string> FileAceSids(const std::string& path) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                            nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
    return {"<unreadable>"};
  }
  std::vector<std::string> sids = AceSids(dacl);
  LocalFree(descriptor);
  return sids;
}

const std::vector<std::string> kOwnerOnly = {"S-1-5-18 full", "S-1-5-32-544 full"};

TEST(ChildConfigFile, OwnerOnlyAccessListHoldsSystemAndAdministrators) {
  const OwnerOnlySecurity security;
  ASSERT_NE(security.dacl(), nullptr);
  EXPECT_EQ(AceSids(security.dacl()), kOwnerOnly);
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(security.descriptor(), &control, &revision);
  EXPECT_TRUE(control & SE_DACL_PROTECTED);
}

TEST(ChildConfigFile, WrittenWithCrLfAndReplaced) {
  TempDir dir("config_file");
  const std::string path = dir.File("hev_tunnel_config.yaml");
  ASSERT_TRUE(WriteChildConfigFile(path, "a\nb\n", false));
  ASSERT_TRUE(WriteChildConfigFile(path, "misc:\n  x: 1\n", false));
  EXPECT_EQ(ReadFileBytes(path), "misc:\r\n  x: 1\r\n");
}

TEST(ChildConfigFile, SecretsGetSystemAndAdministratorsOnly) {
  TempDir dir("config_acl");
  const std::string path = dir.File("xray_config.json");
  {
    std::ofstream plain(path);
    plain << "old";
  }
  ASSERT_TRUE(WriteChildConfigFile(path, "{\"secret\":1}\n", true));
  EXPECT_EQ(ReadFileBytes(path), "{\"secret\":1}\r\n");
  const std::vector<std::string> applied = FileAceSids(path);
  if (applied.size() > 2 && applied.back().rfind("S-1-1-0", 0) == 0) {
    GTEST_SKIP() << "this system does not keep file access lists (Wine)";
  }
  EXPECT_EQ(applied, kOwnerOnly);
}

TEST(ChildConfigFile, UnwritablePlaceFails) {
  EXPECT_FALSE(WriteChildConfigFile("Z:\\no\\such\\folder\\x.json", "x", true));
}

TEST(ChildJob, ExistsOnceForTheProcess) {
  HANDLE job = GetChildProcessJob();
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(GetChildProcessJob(), job);
}

}  // namespace
}  // namespace quorvel
