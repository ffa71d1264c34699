// Creating the child programs: the process-wide kill-on-close job, process creation with the
// ANSI call, and the configuration files they read.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace quorvel {

// The one job of the process (kill-on-job-close); null when it could not be made.
HANDLE GetChildProcessJob();

// Puts a new child into the job; a failure is logged as warning_prefix + the error number.
void AssignToChildJob(HANDLE process, const std::string& warning_prefix);

struct ChildLaunch {
  std::string command_line;
  std::string folder;  // empty: the runner's current folder
  DWORD flags = 0;
  bool inherit_handles = false;
  bool hide_window = false;       // STARTF_USESHOWWINDOW with SW_HIDE
  bool use_std_handles = false;   // STARTF_USESTDHANDLES with the three below
  HANDLE std_output = nullptr;
  HANDLE std_error = nullptr;
};

// The created process, or none with the system's error number in *error.
std::optional<PROCESS_INFORMATION> LaunchChild(const ChildLaunch& launch, DWORD* error);

// The executable path and the configuration path in double quotes, in the order of the parts.
std::string Quoted(const std::string& text);

// Writes text with CR LF line breaks, replacing any earlier file. With owner_only the file gets
// a protected access list for SYSTEM and Administrators alone (it holds credentials or secrets).
// false when the file cannot be opened.
bool WriteChildConfigFile(const std::string& path, const std::string& text, bool owner_only);

// The access list of such files: SYSTEM and Administrators, full access, not inherited.
class OwnerOnlySecurity {
 public:
  OwnerOnlySecurity();
  ~OwnerOnlySecurity();
  OwnerOnlySecurity(const OwnerOnlySecurity&) = delete;
  OwnerOnlySecurity& operator=(const OwnerOnlySecurity&) = delete;
  PSECURITY_DESCRIPTOR descriptor() const { return descriptor_; }
  PACL dacl() const;

 private:
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
};

// The folder for temporary files (with its trailing separator); raises on failure.
std::string TemporaryFolder();

}  // namespace quorvel
