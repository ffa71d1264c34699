// Running processes with their small icons, image paths and the executable picker.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {

struct RunningProcessEntry {
  std::string name;  // executable file name as the system reports it (UTF-8)
  uint32_t pid = 0;  // the first process of that name met in the walk
  std::string icon;  // Base64 of the PNG of the small shell icon; empty when there is none
};

struct SnapshotProcess {
  uint32_t pid = 0;
  std::string name;  // UTF-8
};

using ImagePathLookup = std::function<std::wstring(uint32_t pid)>;
using IconLookup = std::function<std::vector<uint8_t>(const std::wstring& image_path)>;

// The walk over a snapshot: skips id 0 and `self_pid`, keeps the first process of each name
// (ignoring ASCII case), makes each image path's icon at most once, sorts with LessIgnoreCase.
std::vector<RunningProcessEntry> BuildProcessRows(const std::vector<SnapshotProcess>& snapshot, uint32_t self_pid,
                                                  const ImagePathLookup& image_path, const IconLookup& icon_png);
bool LessIgnoreCase(const RunningProcessEntry& a, const RunningProcessEntry& b);
std::string Base64Encode(const std::vector<uint8_t>& bytes);

// Straight-alpha BGRA from the premultiplied BGRA an icon draws into a 32-bit DIB. An icon without
// any alpha takes its opacity from the drawn mask (black = opaque); without a mask it is opaque.
std::vector<uint8_t> IconPixelsToStraightAlpha(const std::vector<uint8_t>& premultiplied_bgra,
                                               const std::vector<uint8_t>* mask_bgra);

// ---- System calls (win32/ and posix/) ----
std::optional<std::vector<SnapshotProcess>> TakeProcessSnapshot();
uint32_t CurrentProcessId();
// Full image path; empty when the process cannot be opened or queried.
std::wstring GetProcessImagePath(uint32_t pid);
std::string WidePathToUtf8(const std::wstring& path);
std::wstring WidePathFromUtf8(const std::string& path);
// PNG of the file's small shell icon; empty when there is none.
std::vector<uint8_t> GetFileIconPng(const std::wstring& path);
// The chosen executable's path (UTF-8); empty when the user cancels or anything fails.
std::string PickExePath();

// The walk over the running processes of the system.
std::vector<RunningProcessEntry> CollectRunningProcessesWithIcons();

}  // namespace quorvel
