// The PowerShell script that applies a per-file update once the application has exited: it
// replaces the changed files with a backup, restores it when copying fails, records the new
// version among the installed programs and starts the application again.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace app {

struct UpdateScriptInputs {
  // The application folder whose files are replaced.
  std::string appFolder;
  // The running application, which the script waits for.
  int64_t appPid = 0;
  // Written with "failed" when applying the files failed.
  std::string markerPath;
  // Changed files relative to the application folder, "\" between segments, in manifest order.
  std::vector<std::string> files;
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
