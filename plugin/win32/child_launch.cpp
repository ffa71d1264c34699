#include "plugin/win32/child_launch.h"

#include <sddl.h>

#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

#include "base/win32/inherited_handles.h"
#include "plugin/plugin_log.h"

namespace quorvel {

HANDLE GetChildProcessJob() {
  static HANDLE job = [] {
    HANDLE created = CreateJobObjectW(nullptr, nullptr);
    if (!created) return HANDLE(nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(created, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
      CloseHandle(created);
      return HANDLE(nullptr);
    }
    return created;
  }();
  return job;
}

void AssignToChildJob(HANDLE process, const std::string& warning_prefix) {
  HANDLE job = GetChildProcessJob();
  if (job && !AssignProcessToJobObject(job, process)) {
    PluginLog().Warn(warning_prefix + std::to_string(GetLastError()));
  }
}

std::optional<PROCESS_INFORMATION> LaunchChild(const ChildLaunch& launch, DWORD* error) {
  STARTUPINFOEXA startup = {};
  startup.StartupInfo.cb = sizeof startup;
  if (launch.hide_window) {
    startup.StartupInfo.dwFlags |= STARTF_USESHOWWINDOW;
    startup.StartupInfo.wShowWindow = SW_HIDE;
  }
  if (launch.use_std_handles) {
    startup.StartupInfo.dwFlags |= STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = nullptr;
    startup.StartupInfo.hStdOutput = launch.std_output;
    startup.StartupInfo.hStdError = launch.std_error;
  }
  // An inheriting child gets its own standard handles only.
  InheritedHandles inherited({launch.use_std_handles ? launch.std_output : nullptr,
                              launch.use_std_handles ? launch.std_error : nullptr});
  DWORD flags = launch.flags;
  const bool join_job = !launch.job_warning.empty();
  const bool resume = join_job && !(flags & CREATE_SUSPENDED);
  if (join_job) flags |= CREATE_SUSPENDED;
  if (launch.inherit_handles && !inherited.empty()) {
    if (!inherited.Build()) {
      if (error) *error = GetLastError();
      return std::nullopt;
    }
    startup.lpAttributeList = inherited.list();
    flags |= EXTENDED_STARTUPINFO_PRESENT;
  }
  std::vector<char> command(launch.command_line.begin(), launch.command_line.end());
  command.push_back('\0');
  PROCESS_INFORMATION info = {};
  const BOOL created = CreateProcessA(nullptr, command.data(), nullptr, nullptr, launch.inherit_handles ? TRUE : FALSE,
                                      flags, nullptr, launch.folder.empty() ? nullptr : launch.folder.c_str(),
                                      &startup.StartupInfo, &info);
  const DWORD failure = created ? 0 : GetLastError();
  if (!created) {
    if (error) *error = failure;
    return std::nullopt;
  }
  if (join_job) AssignToChildJob(info.hProcess, launch.job_warning);
  if (resume) ResumeThread(info.hThread);
  return info;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

namespace {

// SYSTEM and the Administrators group, full access each, not inherited from the folder.
constexpr wchar_t kOwnerOnlyAcl[] = L"D:P(A;;FA;;;SY)(A;;FA;;;BA)";

std::string WithCrLf(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n') out.push_back('\r');
    out.push_back(c);
  }
  return out;
}

// Moves the new file to path. An earlier file there is renamed away first and then deleted: a
// handle opened on it (one that allows that) follows it and never sees the new contents. A
// folder at path, or an earlier file that cannot be moved, fails the write.
bool PutInPlace(const std::string& fresh, const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  const bool had_old = attributes != INVALID_FILE_ATTRIBUTES;
  if (had_old && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
  const std::string old = path + ".old";
  DeleteFileA(old.c_str());
  if (had_old && !MoveFileExA(path.c_str(), old.c_str(), 0)) return false;
  if (!MoveFileExA(fresh.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH)) {
    if (had_old) MoveFileExA(old.c_str(), path.c_str(), 0);
    return false;
  }
  if (had_old) DeleteFileA(old.c_str());
  return true;
}

}  // namespace

OwnerOnlySecurity::OwnerOnlySecurity() {
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kOwnerOnlyAcl, SDDL_REVISION_1,
                                                            &descriptor_, nullptr)) {
    descriptor_ = nullptr;
  }
}

OwnerOnlySecurity::~OwnerOnlySecurity() {
  if (descriptor_) LocalFree(descriptor_);
}

PACL OwnerOnlySecurity::dacl() const {
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  if (!descriptor_ || !GetSecurityDescriptorDacl(descriptor_, &present, &dacl, &defaulted)) {
    return nullptr;
  }
  return present ? dacl : nullptr;
}

bool WriteChildConfigFile(const std::string& path, const std::string& text, bool owner_only,
                          const ConfigFileWriteSeams& seams) {
  // One writer at a time: two at once would meet on the new file's name.
  static std::mutex writing;
  std::lock_guard lock(writing);
  const OwnerOnlySecurity security;
  SECURITY_ATTRIBUTES attributes = {sizeof attributes, nullptr, FALSE};
  if (owner_only) {
    if (!security.dacl()) return false;
    attributes.lpSecurityDescriptor = security.descriptor();
  }
  // A new file, made with its access list and shared with nobody; a leftover of an earlier run
  // goes first, so that no handle opened on it sees what is written now.
  const std::string fresh = path + ".new";
  DeleteFileA(fresh.c_str());
  HANDLE file = CreateFileA(fresh.c_str(), GENERIC_WRITE, 0, &attributes, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const std::string bytes = WithCrLf(text);
  DWORD written = 0;
  const BOOL wrote = seams.write ? seams.write(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written)
                                 : WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  bool ok = wrote && written == bytes.size() && FlushFileBuffers(file);
  if (ok && seams.while_open) seams.while_open(fresh);
  ok = CloseHandle(file) && ok;
  ok = ok && PutInPlace(fresh, path);
  if (!ok) DeleteFileA(fresh.c_str());
  return ok;
}

std::string TemporaryFolder() {
  char buffer[MAX_PATH + 1] = {};
  const DWORD length = GetTempPathA(MAX_PATH + 1, buffer);
  if (length == 0 || length > MAX_PATH) {
    throw std::filesystem::filesystem_error("temp_directory_path",
                                            std::error_code(static_cast<int>(GetLastError()),
                                                            std::system_category()));
  }
  return std::string(buffer, length);
}

}  // namespace quorvel
