#include "plugin/win32/child_launch.h"

#include <sddl.h>

#include <filesystem>
#include <mutex>
#include <system_error>

#include "base/ascii.h"
#include "base/win32/wide_text.h"
#include "plugin/plugin_log.h"

namespace quorvel {

HANDLE GetChildProcessJob() {
  static HANDLE job = CreateKillOnCloseJob().release();
  return job;
}

void AssignToChildJob(HANDLE process, const std::string& warning_prefix) {
  HANDLE job = GetChildProcessJob();
  if (job && !AssignProcessToJobObject(job, process)) {
    PluginLog().Warn(warning_prefix + std::to_string(GetLastError()));
  }
}

std::optional<SpawnedProcess> LaunchChild(const ChildLaunch& launch, DWORD* error) {
  SpawnOptions options;
  // What CreateProcessA does with the texts: read them in the ANSI code page.
  options.command_line = Utf8FromAnsi(launch.command_line);
  options.folder = Utf8FromAnsi(launch.folder);
  options.flags = launch.flags;
  options.hide_window = launch.hide_window;
  options.standard_handles = launch.standard_handles;
  const bool join_job = !launch.job_warning.empty();
  options.suspended = join_job;
  SpawnError failure;
  auto child = Spawn(options, &failure);
  if (!child) {
    if (error) *error = failure.code;
    return std::nullopt;
  }
  if (join_job) {
    AssignToChildJob(child->process.get(), launch.job_warning);
    if (!(launch.flags & CREATE_SUSPENDED)) child->Resume();
  }
  return child;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

namespace {

// SYSTEM and the Administrators group, full access each, not inherited from the folder.
constexpr wchar_t kOwnerOnlyAcl[] = L"D:P(A;;FA;;;SY)(A;;FA;;;BA)";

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
