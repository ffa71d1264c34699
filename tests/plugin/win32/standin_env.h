// Helpers for tests that run the stand-in child programs under Wine.
#pragma once

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "plugin/find_executable.h"

namespace quorvel {

// Sets one environment variable of the test process (the children inherit it) for a scope.
class ScopedEnv {
 public:
  ScopedEnv(const std::string& name, const std::string& value) : name_(name) {
    char buffer[32768];
    const DWORD length = GetEnvironmentVariableA(name.c_str(), buffer, sizeof buffer);
    had_ = length > 0 && length < sizeof buffer;
    if (had_) previous_.assign(buffer, length);
    SetEnvironmentVariableA(name.c_str(), value.c_str());
  }
  ~ScopedEnv() { SetEnvironmentVariableA(name_.c_str(), had_ ? previous_.c_str() : nullptr); }

 private:
  std::string name_;
  std::string previous_;
  bool had_ = false;
};

inline bool RunningUnderWine() {
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// Points the temporary folder of this process (and its children) at a folder of its own for a
// scope, so that fixed file names there meet no other test binary.
class PrivateTempFolder {
 public:
  PrivateTempFolder()
      : path_((std::filesystem::temp_directory_path() /
               ("quorvel_tmp_" + std::to_string(GetCurrentProcessId())))
                  .string()),
        tmp_("TMP", path_),
        temp_("TEMP", path_) {
    std::filesystem::create_directories(path_);
  }
  ~PrivateTempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }

 private:
  std::string path_;
  ScopedEnv tmp_, temp_;
};

// Polls until `done` holds or the time runs out; generous, since a loaded machine starts Wine
// programs and their first windows slowly. Returns whether `done` held.
inline bool WaitUntil(const std::function<bool()>& done, DWORD timeout_ms = 60000) {
  for (DWORD waited = 0; !done(); waited += 50) {
    if (waited >= timeout_ms) return false;
    Sleep(50);
  }
  return true;
}

inline std::string TestRunnerFolder() { return ParentFolder(*RunnerExecutablePath()); }
inline std::string StandinPath(const std::string& exe) {
  return JoinPath(JoinPath(TestRunnerFolder(), "runtime"), exe);
}

inline std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// A fresh folder under the temporary folder, removed at the end of the scope. The name carries
// the process id: test binaries of other builds may share the Wine prefix and run at once.
class TempDir {
 public:
  explicit TempDir(const std::string& name)
      : path_((std::filesystem::temp_directory_path() /
               ("quorvel_" + name + "_" + std::to_string(GetCurrentProcessId())))
                  .string()) {
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return JoinPath(path_, name); }

 private:
  std::string path_;
};

}  // namespace quorvel
