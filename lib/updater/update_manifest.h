// The per-file update manifest: which files make up a version, with their digests and sizes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace app {

struct ManifestFile {
  // Relative to the application folder, "/" between segments.
  std::string path;
  // 64 lower-case hexadecimal digits: the SHA-256 of the uncompressed file.
  std::string sha256;
  // Bytes of the uncompressed file.
  int64_t size = 0;
  // Bytes of the gzip-compressed download.
  int64_t gzSize = 0;

  bool operator==(const ManifestFile&) const = default;
};

inline constexpr char kUpdateExecutableName[] = "Quorvel.exe";

// A relative path that stays inside the folder and names an ordinary file on Windows: no "\" or
// ":", no empty, "." or ".." segment, no segment ending in "." or a blank, no reserved device
// name (CON, PRN, AUX, NUL, COM0-9, LPT0-9, CONIN$, CONOUT$, also with an extension), no control
// characters or any of < > " | ? *.
bool isSafeManifestPath(std::string_view path);

// Reads one "files" element; fails with UpdateFormatError ("bad path in manifest: <path>",
// "bad hash for <path>", "bad size for <path>") or UpdateTypeError (a size that is not a number).
ManifestFile readManifestEntry(const nlohmann::json& entry);

// Reads a whole manifest body (UTF-8 JSON) and checks it is for `expectedVersion` and lists the
// executable; fails on the first invalid part.
std::vector<ManifestFile> readManifest(std::string_view body, std::string_view expectedVersion);

// Path text (UTF-8) <-> file-system path, the same on every system.
std::filesystem::path pathFromUtf8(std::string_view text);
std::string utf8FromPath(const std::filesystem::path& path);

// `folder` joined with the segments of a manifest path; none unless the path is safe and the
// joined path lies inside `folder`.
std::optional<std::filesystem::path> manifestPathInside(const std::filesystem::path& folder, std::string_view relative);

}  // namespace app
