// Starting a child program with the wide call from UTF-8 texts: hidden or not, suspended so that
// the caller can put it in a job before it runs, with standard handles that are the only ones it
// inherits.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "base/win32/owned_handle.h"

namespace quorvel {

// A child's standard handles; a null one leaves it without that one.
struct StandardHandles {
  HANDLE input = nullptr;
  HANDLE output = nullptr;
  HANDLE error = nullptr;
};

struct SpawnOptions {
  // UTF-8. program: the executable's full path; empty: the command line's first word names it
  // (found as CreateProcessW finds it).
  std::string program;
  std::string command_line;
  std::string folder;  // the child's current folder; empty: this process's
  DWORD flags = 0;     // creation flags, passed on as given
  bool hide_window = false;  // STARTF_USESHOWWINDOW with SW_HIDE
  bool suspended = false;    // its first thread waits for SpawnedProcess::Resume
  // Set: the child gets these and inherits the non-null ones, and no other handle.
  std::optional<StandardHandles> standard_handles;
};

struct SpawnedProcess {
  OwnedHandle process;
  OwnedHandle thread;
  DWORD id = 0;
  // Lets a suspended child run; false when the call failed.
  bool Resume() const;
};

// Why a start failed: the call and the system's error number.
struct SpawnError {
  const char* call = "";
  DWORD code = 0;
};

// The started child, or none with *error set.
std::optional<SpawnedProcess> Spawn(const SpawnOptions& options, SpawnError* error = nullptr);

// A job whose processes are ended once its last handle closes; empty when it cannot be made.
OwnedHandle CreateKillOnCloseJob();

}  // namespace quorvel
