// Creating the child programs: the process-wide kill-on-close job, the start of a child from the
// plugin's command lines (in the ANSI code page, as its paths are), and the configuration files
// they read.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>

#include "base/win32/spawn.h"

namespace quorvel {

// The one job of the process (kill-on-job-close); null when it could not be made.
HANDLE GetChildProcessJob();

// Puts a new child into the job; a failure is logged as warning_prefix + the error number.
void AssignToChildJob(HANDLE process, const std::string& warning_prefix);

struct ChildLaunch {
  std::string command_line;  // ANSI code page
  std::string folder;        // ANSI code page; empty: the runner's current folder
  DWORD flags = 0;
  bool hide_window = false;  // STARTF_USESHOWWINDOW with SW_HIDE
  // Set: the child's standard handles, and the only handles it inherits.
  std::optional<StandardHandles> standard_handles;
  // Set: the child joins the child job before it runs at all, so that nothing it starts in its
  // first moments (Wine's console host of a windowless console child among them) escapes the
  // job and outlives the runner. A failure to join is logged as this text and the error number.
  std::string job_warning;
};

// The created process (already in the child job when launch.job_warning is set), or none with
// the system's error number in *error. It starts as CreateProcessA would start the same texts.
std::optional<SpawnedProcess> LaunchChild(const ChildLaunch& launch, DWORD* error);

// The executable path and the configuration path in double quotes, in the order of the parts.
std::string Quoted(const std::string& text);

// Seams of WriteChildConfigFile for tests: the write call, and a look at the new file while it
// is still open.
struct ConfigFileWriteSeams {
  std::function<BOOL(HANDLE file, const void* bytes, DWORD size, DWORD* written)> write;
  std::function<void(const std::string& new_file)> while_open;
};

// Writes text with CR LF line breaks into a new file that no other handle may open while it is
// written, then puts it in the place of any earlier file (a handle opened on that one keeps its
// old contents). With owner_only the file is made with a protected access list for SYSTEM and
// Administrators alone (it holds credentials or secrets). false when the file cannot be made, a
// write fails or writes less than the whole text, or it cannot take the place of the old one;
// the old file is then left as it was.
bool WriteChildConfigFile(const std::string& path, const std::string& text, bool owner_only,
                          const ConfigFileWriteSeams& seams = {});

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
