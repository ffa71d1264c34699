#include "plugin/win32/child_launch.h"

#include <aclapi.h>
#include <gtest/gtest.h>
#include <sddl.h>

#include "tests/plugin/win32/standin_env.h"

namespace quorvel {
namespace {

// Turns an access list into strings that compare in order, such as "S-1-5-18 full" for an entry
// whose mask is exactly FILE_ALL_ACCESS. A null list gives an empty vector.
std::vector<std::string> AceSids(PACL dacl) {
  std::vector<std::string> sids;
  for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    GetAce(dacl, i, &ace);
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    char* text = nullptr;
    // The SID is stored inside the entry itself: SidStart is its first DWORD, so the address of
    // that field serves as the SID pointer. The call allocates the text, which is why it goes to
    // LocalFree; if the conversion fails, text stays null and the entry shows as "?".
    ConvertSidToStringSidA(reinterpret_cast<PSID>(&allowed->SidStart), &text);
    sids.push_back(std::string(text ? text : "?") +
                   (allowed->Mask == FILE_ALL_ACCESS ? " full" : " partial"));
    LocalFree(text);
  }
  return sids;
}

// A file whose security cannot be read gives one marker that equals no SID text, so a comparison
// fails with a visible reason and is not mistaken for an empty list.
std::vector<std::string> FileAceSids(const std::string& path) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                            nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
    return {"<unreadable>"};
  }
  // dacl points into the memory of descriptor, so the strings have to be made before descriptor is
  // freed, and dacl is not freed on its own.
  std::vector<std::string> sids = AceSids(dacl);
  LocalFree(descriptor);
  return sids;
}

// S-1-5-18 is the local system account and S-1-5-32-544 the built-in Administrators group. The
// order counts, since the vectors are compared element by element.
const std::vector<std::string> kOwnerOnly = {"S-1-5-18 full", "S-1-5-32-544 full"};

TEST(ChildConfigFile, OwnerOnlyAccessListHoldsSystemAndAdministrators) {
  const OwnerOnlySecurity security;
  ASSERT_NE(security.dacl(), nullptr);
  EXPECT_EQ(AceSids(security.dacl()), kOwnerOnly);
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(security.descriptor(), &control, &revision);
  // A protected list takes no inheritable entries from the parent folder. Without this bit the
  // folder's own entries could be added to the two above.
  EXPECT_TRUE(control & SE_DACL_PROTECTED);
}

TEST(ChildConfigFile, WrittenWithCrLfAndReplaced) {
  TempDir dir("config_file");
  const std::string path = dir.File("hev_tunnel_config.yaml");
  ASSERT_TRUE(WriteChildConfigFile(path, "a\nb\n", false));
  // Appending instead of replacing would leave "a\r\nb\r\n" in front of the expected bytes.
  ASSERT_TRUE(WriteChildConfigFile(path, "misc:\n  x: 1\n", false));
  EXPECT_EQ(ReadFileBytes(path), "misc:\r\n  x: 1\r\n");
}

TEST(ChildConfigFile, SecretsGetSystemAndAdministratorsOnly) {
  TempDir dir("config_acl");
  const std::string path = dir.File("xray_config.json");
  {
    // The file exists beforehand with whatever access list the folder gave it, so the write below
    // has to end with the narrow list even where an ordinary file stood. The inner scope closes
    // the stream before that write.
    std::ofstream plain(path);
    plain << "old";
  }
  ASSERT_TRUE(WriteChildConfigFile(path, "{\"secret\":1}\n", true));
  EXPECT_EQ(ReadFileBytes(path), "{\"secret\":1}\r\n");
  if (RunningUnderWine()) {
    // Wine derives a file's access list from its Unix mode bits: it cannot show this one. The
    // list handed to the file is checked in OwnerOnlyAccessListHoldsSystemAndAdministrators.
    GTEST_SKIP() << "this system does not keep file access lists (Wine)";
  }
  const std::vector<std::string> applied = FileAceSids(path);
  EXPECT_EQ(applied, kOwnerOnly);
}

TEST(ChildConfigFile, AHandleOpenedEarlierKeepsTheOldContents) {
  TempDir dir("config_afresh");
  const std::string path = dir.File("xray_config.json");
  ASSERT_TRUE(WriteChildConfigFile(path, "old\n", true));
  // Shares reading, writing and deletion, so that this handle itself gives the rewrite no reason
  // to fail.
  HANDLE early = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(early, INVALID_HANDLE_VALUE);
  // The result is asserted after CloseHandle, because a failing ASSERT returns from the test at
  // once and would leave the handle open.
  const bool rewritten = WriteChildConfigFile(path, "{\"secret\":2}\n", true);
  char buffer[64] = {};
  DWORD read = 0;
  ReadFile(early, buffer, sizeof buffer, &read, nullptr);
  CloseHandle(early);
  ASSERT_TRUE(rewritten);
  // The early handle still reads the five old bytes, so the rewrite put a new file at the path and
  // did not truncate the existing one. Whoever opened the file before the secret was written does
  // not get to see it.
  EXPECT_EQ(std::string(buffer, read), "old\r\n");
  EXPECT_EQ(ReadFileBytes(path), "{\"secret\":2}\r\n");
}

TEST(ChildConfigFile, NoOtherHandleMayOpenItWhileItIsWritten) {
  TempDir dir("config_unshared");
  const std::string path = dir.File("sing_box_tun.json");
  ConfigFileWriteSeams seams;
  bool looked = false;
  DWORD open_error = 0;
  // Called with the name of the new file while the writer has it open. The attempt offers every
  // kind of sharing, so a sharing violation can come only from the writer's own handle. The looked
  // flag shows that the seam ran at all, since open_error is also 0 when nothing was tried.
  seams.while_open = [&](const std::string& new_file) {
    looked = true;
    HANDLE other = CreateFileA(new_file.c_str(), GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                               nullptr);
    open_error = other == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    if (other != INVALID_HANDLE_VALUE) CloseHandle(other);
  };
  ASSERT_TRUE(WriteChildConfigFile(path, "{}\n", true, seams));
  EXPECT_TRUE(looked);
  EXPECT_EQ(open_error, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
}

TEST(ChildConfigFile, FailedOrShortWriteFailsAndKeepsTheOldFile) {
  TempDir dir("config_short");
  const std::string path = dir.File("hev_tunnel_config.yaml");
  ASSERT_TRUE(WriteChildConfigFile(path, "old\n", false));
  // The "failed" case makes the write call itself fail. The "short" case reports success but
  // writes half, which is noticed only by comparing the written count with the requested size.
  struct Case {
    const char* name;
    BOOL result;
    bool half;
  };
  for (const Case& c : {Case{"failed", FALSE, false}, Case{"short", TRUE, true}}) {
    ConfigFileWriteSeams seams;
    seams.write = [&](HANDLE file, const void* bytes, DWORD size, DWORD* written) -> BOOL {
      if (!c.result) {
        SetLastError(ERROR_DISK_FULL);
        *written = 0;
        return FALSE;
      }
      // The text below is 20 bytes, or 22 with CR LF; passed in one call, the short case writes 11
      // of them and still returns TRUE.
      return WriteFile(file, bytes, c.half ? size / 2 : size, written, nullptr);
    };
    EXPECT_FALSE(WriteChildConfigFile(path, "misc:\n  log-file: x\n", false, seams)) << c.name;
    EXPECT_EQ(ReadFileBytes(path), "old\r\n") << c.name;
    // The old configuration is the one entry expected; a partly written file left beside it would
    // make two.
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      ++files;
      (void)entry;
    }
    EXPECT_EQ(files, 1u) << c.name << ": nothing else stays behind";
  }
}

TEST(ChildConfigFile, UnwritablePlaceFails) {
  // Under Wine Z: is usually the root of the Unix file system, so it is the missing folder, not a
  // missing drive, that has to make this fail.
  EXPECT_FALSE(WriteChildConfigFile("Z:\\no\\such\\folder\\x.json", "x", true));
}

TEST(ChildJob, ExistsOnceForTheProcess) {
  HANDLE job = GetChildProcessJob();
  ASSERT_NE(job, nullptr);
  // Both calls have to give the same handle, because the test below looks for its launched child
  // in the job this function returns.
  EXPECT_EQ(GetChildProcessJob(), job);
}

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

// Carries the path of the pid file into the second test process. In an ordinary run it is not set,
// and the helper test skips itself.
constexpr char kJobHelperVariable[] = "QUORVEL_JOB_HELPER_PIDFILE";

// Waits up to a minute for the child to end (ends it then) and gives its exit code.
DWORD ExitCodeOnceEnded(HANDLE process, const char* late) {
  const bool ended = WaitForSingleObject(process, 60000) == WAIT_OBJECT_0;
  EXPECT_TRUE(ended) << late;
  if (!ended) {
    TerminateProcess(process, 9);
    // TerminateProcess only starts the ending. Without this second wait the exit code could still
    // read as STILL_ACTIVE (259) and not as 9.
    WaitForSingleObject(process, 20000);
  }
  DWORD code = 0;
  GetExitCodeProcess(process, &code);
  return code;
}

// A child asked to join the job is in it when the launch returns, and runs: a child that ran
// before it joined could start programs of its own outside the job.
TEST(ChildJob, ALaunchedChildIsInTheJobBeforeItRuns) {
  TempDir dir("launch_job");
  const std::string config = dir.File("xray_config.json");
  ASSERT_TRUE(WriteChildConfigFile(config, "{}", false));
  // Set ahead of the launch, since a child receives its environment when it is created. The code 7
  // tells a child that ran to its end from one that had to be terminated with 9.
  ScopedEnv behaviour("QUORVEL_STANDIN_XRAY", "exit=7");
  ChildLaunch launch;
  launch.command_line = Quoted(StandinPath("xray.exe")) + " run -config " + Quoted(config);
  launch.flags = CREATE_NO_WINDOW;
  launch.job_warning = "the stand-in joins no job: ";
  DWORD error = 0;
  const auto child = LaunchChild(launch, &error);
  ASSERT_TRUE(child) << error;
  BOOL in_job = FALSE;
  // The return value says whether the query worked; the membership itself arrives in in_job, so
  // both are checked.
  EXPECT_TRUE(IsProcessInJob(child->process.get(), GetChildProcessJob(), &in_job));
  EXPECT_TRUE(in_job);
  EXPECT_EQ(ExitCodeOnceEnded(child->process.get(), "the child was left suspended"), 7u);
}

// A child that inherits its output pipe gets that pipe only: another inheritable pipe of the
// process stays the process's own, so its reader sees the end once the process closes it.
TEST(ChildLaunchTest, AnInheritingChildGetsOnlyItsOwnStandardHandles) {
  TempDir dir("launch_handles");
  const std::string config = dir.File("xray_config.json");
  ASSERT_TRUE(WriteChildConfigFile(config, "{}", false));
  // The TRUE makes all four pipe ends inheritable, so plain handle inheritance would carry every
  // one of them into the child.
  SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
  HANDLE own_read = nullptr, own_write = nullptr, other_read = nullptr, other_write = nullptr;
  ASSERT_TRUE(CreatePipe(&own_read, &own_write, &inheritable, 0));
  ASSERT_TRUE(CreatePipe(&other_read, &other_write, &inheritable, 0));

  // The child has to stay alive while the pipes are examined, as its handles close when it ends.
  ScopedEnv behaviour("QUORVEL_STANDIN_XRAY", "hang");
  ChildLaunch launch;
  launch.command_line = Quoted(StandinPath("xray.exe")) + " run -config " + Quoted(config);
  launch.flags = CREATE_NO_WINDOW;
  launch.standard_handles = StandardHandles{nullptr, own_write, own_write};
  launch.job_warning = "the stand-in joins no job: ";
  DWORD error = 0;
  const auto child = LaunchChild(launch, &error);
  ASSERT_TRUE(child) << error;

  // With this copy closed, the other pipe has no writer left unless the child received one.
  // PeekNamedPipe then fails with ERROR_BROKEN_PIPE, and if the child did hold the pipe it would
  // return at once where ReadFile would block.
  CloseHandle(other_write);
  DWORD available = 0;
  EXPECT_FALSE(PeekNamedPipe(other_read, nullptr, 0, nullptr, &available, nullptr)) << "the child holds the pipe";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BROKEN_PIPE));
  // The reverse check: the test's own copy is closed, so a successful peek means that the child's
  // copy keeps this pipe open.
  CloseHandle(own_write);
  EXPECT_TRUE(PeekNamedPipe(own_read, nullptr, 0, nullptr, &available, nullptr)) << "the child writes to its own";

  TerminateProcess(child->process.get(), 9);
  WaitForSingleObject(child->process.get(), 20000);
  CloseHandle(own_read);
  CloseHandle(other_read);
}

// The plugin's paths are in the ANSI code page: a child in a folder whose name is outside ASCII
// (but in that code page) starts, and sees its command line and folder as CreateProcessA would
// have handed them over.
TEST(ChildLaunchTest, StartsFromAFolderWithANonAsciiNameInTheAnsiCodePage) {
  std::string name;
  // The candidates are Latin, Cyrillic and Greek, so that systems with different ANSI code pages
  // find one they can hold.
  for (const std::wstring candidate : {L"\u00e9t\u00e9", L"\u0436\u0443\u043a", L"\u03b1\u03b2"}) {
    char ansi[64] = {};
    const int length = WideCharToMultiByte(CP_ACP, 0, candidate.c_str(), -1, ansi, sizeof ansi, nullptr, nullptr);
    wchar_t back[64] = {};
    // The conversion may replace a letter by a similar one or by a question mark, so a name counts
    // only if it converts back to itself. The length includes the final null: the first candidate
    // gives 4 in code page 1252, and an empty result would give 1.
    if (length > 1 && MultiByteToWideChar(CP_ACP, 0, ansi, -1, back, 64) > 0 && candidate == back) {
      name = ansi;
      break;
    }
  }
  ASSERT_FALSE(name.empty()) << "no candidate name fits code page " << GetACP();
  TempDir dir("launch_ansi");
  const std::string folder = dir.File(name + " folder");
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  const std::string exe = JoinPath(folder, "xray.exe");
  ASSERT_TRUE(CopyFileA(StandinPath("xray.exe").c_str(), exe.c_str(), TRUE));
  const std::string config = JoinPath(folder, "xray_config.json");
  ASSERT_TRUE(WriteChildConfigFile(config, "{}", false));

  ScopedEnv behaviour("QUORVEL_STANDIN_XRAY", "exit=7");
  ScopedEnv report("QUORVEL_STANDIN_REPORT", dir.path());
  ChildLaunch launch;
  // The folder name contains a space, so both paths need their quotes to stay single arguments.
  launch.command_line = Quoted(exe) + " run -config " + Quoted(config);
  launch.folder = folder;
  launch.flags = CREATE_NO_WINDOW;
  launch.job_warning = "the stand-in joins no job: ";
  DWORD error = 0;
  const auto child = LaunchChild(launch, &error);
  ASSERT_TRUE(child) << error;
  EXPECT_EQ(ExitCodeOnceEnded(child->process.get(), "the stand-in did not end"), 7u)
      << "the stand-in could not read its configuration (23) or did not run";
  // Read after the child has ended, when its report is complete. The comparison is on the same
  // ANSI bytes that were given to LaunchChild.
  const std::string seen = ReadFileBytes(dir.File("xray.txt"));
  EXPECT_NE(seen.find("command: " + launch.command_line + "\n"), std::string::npos) << seen;
  EXPECT_NE(seen.find("folder: " + folder + "\n"), std::string::npos) << seen;
}

// Compares the end of the image path without regard to case, so "C:\\t\\XRAY.EXE" matches
// "xray.exe". The size check comes first because the subtraction would otherwise point before the
// start of the string. A process that cannot be queried counts as no match.
bool RunsImageNamed(HANDLE process, const std::wstring& name) {
  std::wstring path(32768, L'\0');
  DWORD length = static_cast<DWORD>(path.size());
  if (!QueryFullProcessImageNameW(process, 0, path.data(), &length)) return false;
  path.resize(length);
  return path.size() >= name.size() && _wcsicmp(path.c_str() + path.size() - name.size(), name.c_str()) == 0;
}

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
  launch.job_warning = "assign failed: ";
  DWORD error = 0;
  const auto child = LaunchChild(launch, &error);
  ASSERT_TRUE(child) << error;
  // The temporary stream is closed at the end of this statement, so the id is on file before
  // ExitProcess, which does not run the destructors of this scope.
  std::ofstream(pid_file) << child->id;
  ExitProcess(0);
}

TEST(ChildJob, ChildrenEndWhenTheRunnerEnds) {
  TempDir dir("job_close");
  const std::string pid_file = dir.File("pid.txt");
  // Inherited by the second test process, where it switches the helper test on and tells it where
  // to write the id.
  ScopedEnv helper(kJobHelperVariable, pid_file);
  ChildLaunch launch;
  launch.command_line = Quoted(*RunnerExecutablePath()) +
                        " --gtest_filter=ChildJobHelper.StartsAStandinAndEnds";
  launch.flags = CREATE_NO_WINDOW;
  DWORD error = 0;
  const auto runner = LaunchChild(launch, &error);
  ASSERT_TRUE(runner) << error;
  const HANDLE process = runner->process.get();
  const bool runner_ended = WaitForSingleObject(process, 60000) == WAIT_OBJECT_0;
  EXPECT_TRUE(runner_ended);
  // What this test started never outlives it, whatever the outcome.
  if (!runner_ended) TerminateProcess(process, 9);
  WaitForSingleObject(process, 20000);
  const std::string pid_text = ReadFileBytes(pid_file);
  ASSERT_FALSE(pid_text.empty());
  HANDLE standin = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                               static_cast<DWORD>(std::stoul(pid_text)));
  // An ended stand-in's id may already belong to another program, which is none of this test's.
  if (standin && !RunsImageNamed(standin, L"xray.exe")) {
    CloseHandle(standin);
    standin = nullptr;
  }
  if (standin) {
    const bool ended = WaitForSingleObject(standin, 20000) == WAIT_OBJECT_0;
    EXPECT_TRUE(ended) << "the job left its child running";
    if (!ended) TerminateProcess(standin, 9);
    CloseHandle(standin);
  }
}

}  // namespace
}  // namespace quorvel
