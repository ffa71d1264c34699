// The PowerShell script that applies a per-file update once the application has exited: it
// replaces the changed files with a backup, restores it when copying fails, records the new
// version among the installed programs and starts the application again.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace app {

// A changed file: its path relative to the application folder ("\" between segments) and the
// SHA-256 it must have (64 lower-case hexadecimal digits).
struct UpdateScriptFile {
  std::string path;
  std::string sha256;
  bool operator==(const UpdateScriptFile&) const = default;
};

struct UpdateScriptInputs {
  // The application folder whose files are replaced.
  std::string appFolder;
  // The running application, which the script waits for.
  int64_t appPid = 0;
  // Written with "failed" when applying the files failed.
  std::string markerPath;
  // The changed files in manifest order. Each staged file is hashed again right before it is
  // copied; a file that does not match stops the update and restores the backup.
  std::vector<UpdateScriptFile> files;
  // The staging folder holding the new files under the same relative paths.
  std::string stagingFolder;
  std::string version;
  // The installer's application identifier (a GUID in braces).
  std::string installerId;
};

// A single-quoted PowerShell string. PowerShell takes U+2018 to U+201B as single quotes too, so
// each of them is doubled like "'".
std::string quotePowerShell(std::string_view text);

// The script text (UTF-8, LF line ends).
std::string buildUpdateScript(const UpdateScriptInputs& inputs);

}  // namespace app
