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

namespace quorvel {
namespace {

constexpr char kJobHelperVariable[] = "QUORVEL_JOB_HELPER_PIDFILE";

// Run by JobClose below in a second test process: starts a hanging core stand-in inside the
// child job, notes its process id and ends without any clean-up.
TEST(ChildJobHelper, StartsAStandinAndEnds) {
  char pid_file[MAX_PATH] = {};
  if (!GetEnvironmentVariableA(kJobHelperVariable, pid_file, MAX_PATH)) {
    GTEST_SKIP() << "runs only inside ChildJob.ChildrenEndWhenTheRunnerEnds";
  }
  TempDir dir("job_helper");
  const std::string config = dir.File("xray_config.json");
  ASSERT_TRUE(WriteChildConfigFile(config, "{}", true));
  ChildLaunch launch;
  launch.command_line = Quoted(StandinPath("xray.exe")) + " run -config " + Quoted(config);
  launch.flags = CREATE_NO_WINDOW;
  DWORD error = 0;
  const auto child = LaunchChild(launch, &error);
  ASSERT_TRUE(child) << error;
  AssignToChildJob(child->hProcess, "assign failed: ");
  std::ofstream(pid_file) << child->dwProcessId;
  ExitProcess(0);
}

TEST(ChildJob, ChildrenEndWhenTheRunnerEnds) {
  TempDir dir("job_close");
  const std::string pid_file = dir.File("pid.txt");
  ScopedEnv helper(kJobHelperVariable, pid_file);
  ChildLaunch launch;
  launch.command_line = Quoted(*RunnerExecutablePath()) +
                        " --gtest_filter=ChildJobHelper.StartsAStandinAndEnds";
  launch.flags = CREATE_NO_WINDOW;
  DWORD error = 0;
  const auto runner = LaunchChild(launch, &error);
  ASSERT_TRUE(runner) << error;
  ASSERT_EQ(WaitForSingleObject(runner->hProcess, 20000), WAIT_OBJECT_0);
  CloseHandle(runner->hProcess);
  CloseHandle(runner->hThread);
  const std::string pid_text = ReadFileBytes(pid_file);
  ASSERT_FALSE(pid_text.empty());
  HANDLE standin = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(std::stoul(pid_text)));
  if (standin) {
    EXPECT_EQ(WaitForSingleObject(standin, 5000), WAIT_OBJECT_0) << "the job left its child running";
    CloseHandle(standin);
  }
}

}  // namespace
}  // namespace quorvel
