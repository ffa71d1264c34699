// Host backend: processes from /proc, no icons, no picker.
#include <dirent.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>

#include "plugin/process_list.h"

namespace quorvel {

// nullopt means /proc could not be opened, which differs from a snapshot with no entries.
std::optional<std::vector<SnapshotProcess>> TakeProcessSnapshot() {
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return std::nullopt;
  std::vector<SnapshotProcess> processes;
  while (const dirent* entry = readdir(proc)) {
    char* end = nullptr;
    const unsigned long pid = std::strtoul(entry->d_name, &end, 10);
    // Process folders have purely numeric names: "self" yields no digits and "12ab" leaves a rest,
    // so both are skipped.
    if (end == entry->d_name || *end != '\0') continue;
    std::ifstream comm(std::string("/proc/") + entry->d_name + "/comm");
    std::string name;
    // A process may end between the folder listing and this read; it is then left out.
    if (std::getline(comm, name)) processes.push_back({static_cast<uint32_t>(pid), name});
  }
  closedir(proc);
  return processes;
}

uint32_t CurrentProcessId() { return static_cast<uint32_t>(getpid()); }

// Paths are kept byte for byte, one byte per wide character.
std::wstring GetProcessImagePath(uint32_t pid) {
  char buffer[PATH_MAX] = {};
  const ssize_t length = readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), buffer, sizeof buffer - 1);
  // The link cannot be read for a process that has ended or that this user may not inspect; the
  // path is then empty.
  if (length <= 0) return {};
  std::wstring path;
  // Going through unsigned char keeps byte 0xC3 as 0x00C3; a signed char would be sign-extended.
  for (ssize_t i = 0; i < length; ++i) path.push_back(static_cast<wchar_t>(static_cast<unsigned char>(buffer[i])));
  return path;
}

// Undoes the byte-per-character widening of GetProcessImagePath, so the original bytes come back
// and UTF-8 names survive without any real conversion.
std::string WidePathToUtf8(const std::wstring& path) {
  std::string out;
  for (wchar_t c : path) out.push_back(static_cast<char>(c));
  return out;
}

std::wstring WidePathFromUtf8(const std::string& path) {
  std::wstring out;
  for (char c : path) out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
  return out;
}

// An empty result is what BuildProcessRows takes as "no icon", so rows here carry an empty icon
// text.
std::vector<uint8_t> GetFileIconPng(const std::wstring&) { return {}; }

std::string PickExePath() { return {}; }

}  // namespace quorvel
