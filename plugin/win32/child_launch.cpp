#include "plugin/win32/child_launch.h"

#include <aclapi.h>
#include <sddl.h>

#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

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
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  if (launch.hide_window) {
    startup.dwFlags |= STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
  }
  if (launch.use_std_handles) {
    startup.dwFlags |= STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = launch.std_output;
    startup.hStdError = launch.std_error;
  }
  std::vector<char> command(launch.command_line.begin(), launch.command_line.end());
  command.push_back('\0');
  PROCESS_INFORMATION info = {};
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, launch.inherit_handles ? TRUE : FALSE,
                      launch.flags, nullptr, launch.folder.empty() ? nullptr : launch.folder.c_str(),
                      &startup, &info)) {
    if (error) *error = GetLastError();
    return std::nullopt;
  }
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

bool WriteChildConfigFile(const std::string& path, const std::string& text, bool owner_only) {
  const OwnerOnlySecurity security;
  SECURITY_ATTRIBUTES attributes = {sizeof attributes, nullptr, FALSE};
  if (owner_only) {
    if (!security.dacl()) return false;
    attributes.lpSecurityDescriptor = security.descriptor();
  }
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE | (owner_only ? WRITE_DAC : 0),
                            FILE_SHARE_READ | FILE_SHARE_WRITE, &attributes, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  // An existing file keeps its old access list through CREATE_ALWAYS: set it explicitly.
  if (owner_only &&
      SetSecurityInfo(file, SE_FILE_OBJECT,
                      DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                      nullptr, security.dacl(), nullptr) != ERROR_SUCCESS) {
    CloseHandle(file);
    DeleteFileA(path.c_str());
    return false;
  }
  const std::string bytes = WithCrLf(text);
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
  return true;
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
