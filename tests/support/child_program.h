// Where the test helper program tools/platform_child was built (a real child for the process
// tests of base and platform).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace platform_test {

// Turns a host path into one that Wine's programs understand (its Z: drive is the root).
inline std::filesystem::path hostPath(std::string path) {
#ifdef _WIN32
  if (!path.empty() && path[0] == '/') {
    for (char& c : path)
      if (c == '/') c = '\\';
    path = "Z:" + path;
  }
#endif
  return std::filesystem::path(path);
}

inline std::filesystem::path childProgram() {
  const char* dir = std::getenv("QUORVEL_BINARY_DIR");
  std::string path = std::string(dir ? dir : ".") + "/tools/platform_child/platform_child";
#ifdef _WIN32
  path += ".exe";
#endif
  return hostPath(path);
}

}  // namespace platform_test
