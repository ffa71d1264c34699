// Helpers for tests that run the stand-in child programs under Wine.
#pragma once

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "plugin/find_executable.h"

namespace quorvel {

// Sets one environment variable of the test process (the children inherit it) for a scope.
class ScopedEnv {
 public:
  ScopedEnv(const std::string& name, const std::string& value) : name_(name) {
    SetEnvironmentVariableA(name.c_str(), value.c_str());
  }
  ~ScopedEnv() { SetEnvironmentVariableA(name_.c_str(), nullptr); }

 private:
  std::string name_;
};

inline bool RunningUnderWine() {
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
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

// A fresh folder under the temporary folder, removed at the end of the scope.
class TempDir {
 public:
  explicit TempDir(const std::string& name)
      : path_((std::filesystem::temp_directory_path() /
               ("quorvel_" + name + "_" + std::to_string(GetCurrentProcessId()))).string()) {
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
