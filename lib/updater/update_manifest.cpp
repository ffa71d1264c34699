/*
 * Parses the JSON manifest of an update and turns its paths into file-system paths. Reading goes
 * from the whole document to single entries, and each path, digest and size is checked before the
 * entry joins the result; the first bad one ends the reading with an exception. The path rules are
 * applied again when a manifest path is joined to a folder, so that step does not depend on where
 * its text came from.
 */
#include "lib/updater/update_manifest.h"

#include <array>
#include <cmath>

#include "base/ascii.h"
#include "lib/updater/app_update_info.h"
#include "lib/updater/update_errors.h"
#include "lib/utils/text.h"

namespace app {
namespace {

bool isReservedDeviceName(std::string_view segment) {
  // Windows ignores an extension and the blanks before it in device names: "nul .tar.gz" is cut to
  // "nul " and then to "nul".
  std::string_view base = segment.substr(0, segment.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  const std::string upper = [&] {
    std::string out(base);
    for (char& c : out) {
      // Only ASCII letters change, so the UTF-8 bytes of the superscript digits compared below
      // stay intact.
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
  }();
  static constexpr std::array<std::string_view, 6> kNames = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (const auto name : kNames) {
    if (upper == name) return true;
  }
  if (upper.size() < 4) return false;
  const std::string_view stem = std::string_view(upper).substr(0, 3);
  if (stem != "COM" && stem != "LPT") return false;
  const std::string_view number = std::string_view(upper).substr(3);
  // Exactly one digit is reserved: "COM1" is refused, while "COM10" leaves "10" here and passes.
  if (number.size() == 1 && number[0] >= '0' && number[0] <= '9') return true;
  // Superscript one, two and three count as digits here as well.
  return number == "\xC2\xB9" || number == "\xC2\xB2" || number == "\xC2\xB3";
}

bool isSafeSegment(std::string_view segment) {
  if (segment.empty() || segment == "." || segment == "..") return false;
  // Windows drops a closing dot or blank from a name, so "a.dll." would end up as "a.dll".
  if (segment.back() == '.' || segment.back() == ' ') return false;
  for (const char c : segment) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return false;
    if (c == '<' || c == '>' || c == '"' || c == '|' || c == '?' || c == '*') return false;
  }
  return !isReservedDeviceName(segment);
}

// Hands over the pieces between slashes from left to right and stops at the first one refused.
// Empty pieces are handed over too: "/a", "a//b" and "a/" each yield one, which is how
// isSafeManifestPath comes to refuse them.
template <typename Visit>
bool forEachSegment(std::string_view path, Visit visit) {
  while (true) {
    const size_t slash = path.find('/');
    if (!visit(path.substr(0, slash))) return false;
    if (slash == std::string_view::npos) return true;
    path.remove_prefix(slash + 1);
  }
}

bool isLowerHexDigest(std::string_view text) {
  if (text.size() != 64) return false;
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// Accepts whole and fractional JSON numbers from 0 to 2^53, the range in which a double holds
// every whole number exactly. A missing key is treated like a value of the wrong type; `path`
// serves only the error text.
int64_t byteCount(const nlohmann::json& entry, const char* key, const std::string& path) {
  const auto it = entry.find(key);
  if (it == entry.end() || !it->is_number()) {
    throw UpdateTypeError(std::string("manifest value \"") + key + "\" is not a number");
  }
  constexpr double kLargest = 9007199254740992.0;  // 2^53
  double value = 0;
  // This test has to come before the next one: is_number_integer is true for unsigned values as
  // well, and reading a very large one as int64_t would turn it negative.
  if (it->is_number_unsigned()) {
    const auto v = it->get<uint64_t>();
    if (v > static_cast<uint64_t>(kLargest)) throw UpdateFormatError("bad size for " + path);
    return static_cast<int64_t>(v);
  }
  if (it->is_number_integer()) {
    const auto v = it->get<int64_t>();
    if (v < 0 || v > static_cast<int64_t>(kLargest)) throw UpdateFormatError("bad size for " + path);
    return v;
  }
  // Fractions are cut off before the range check, so 12.9 becomes 12 and -0.5 counts as 0.
  value = std::trunc(it->get<double>());
  if (!std::isfinite(value) || value < 0 || value > kLargest) throw UpdateFormatError("bad size for " + path);
  return static_cast<int64_t>(value);
}

}  // namespace

bool isSafeManifestPath(std::string_view path) {
  if (path.empty()) return false;
  if (path.find('\\') != std::string_view::npos || path.find(':') != std::string_view::npos) return false;
  return forEachSegment(path, isSafeSegment);
}

ManifestFile readManifestEntry(const nlohmann::json& entry) {
  ManifestFile file;
  const auto pathIt = entry.find("path");
  // A missing path becomes an empty text, which the path check refuses; a missing digest fails its
  // length check in the same way.
  file.path = pathIt == entry.end() ? std::string() : jsonTextForm(*pathIt);
  if (!isSafeManifestPath(file.path)) throw UpdateFormatError("bad path in manifest: " + file.path);
  const auto hashIt = entry.find("sha256");
  // Digests in upper case are accepted and stored in lower case, so later comparisons can be plain
  // text comparisons.
  file.sha256 = quorvel::ToLowerAscii(hashIt == entry.end() ? std::string() : jsonTextForm(*hashIt));
  if (!isLowerHexDigest(file.sha256)) throw UpdateFormatError("bad hash for " + file.path);
  file.size = byteCount(entry, "size", file.path);
  file.gzSize = byteCount(entry, "gz_size", file.path);
  return file;
}

std::vector<ManifestFile> readManifest(std::string_view body, std::string_view expectedVersion) {
  nlohmann::json document;
  try {
    document = nlohmann::json::parse(body.begin(), body.end());
  } catch (const nlohmann::json::parse_error&) {
    throw UpdateFormatError("manifest is not valid JSON");
  }
  if (!document.is_object()) throw UpdateFormatError("manifest is for another version");
  const auto versionIt = document.find("version");
  const std::string version =
      versionIt == document.end() ? std::string() : trimUnicode(jsonTextForm(*versionIt));
  // This compares texts, not version numbers: "1.2" and "1.2.0" differ here.
  if (version != expectedVersion) throw UpdateFormatError("manifest is for another version");

  const auto filesIt = document.find("files");
  if (filesIt == document.end() || !filesIt->is_array()) throw UpdateTypeError("manifest \"files\" is not a list");
  std::vector<ManifestFile> files;
  files.reserve(filesIt->size());
  bool hasExecutable = false;
  for (const auto& element : *filesIt) {
    if (!element.is_object()) throw UpdateTypeError("manifest entry is not an object");
    files.push_back(readManifestEntry(element));
    // Only the exact name at the top level counts, with the same letter case and no folder before
    // it.
    hasExecutable = hasExecutable || files.back().path == kUpdateExecutableName;
  }
  if (!hasExecutable) throw UpdateFormatError("manifest without Quorvel.exe");
  return files;
}

std::filesystem::path pathFromUtf8(std::string_view text) {
  // Going through u8string marks the bytes as UTF-8; on Windows a path made from plain char text
  // would be read in the system code page.
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string utf8FromPath(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::optional<std::filesystem::path> manifestPathInside(const std::filesystem::path& folder,
                                                        std::string_view relative) {
  if (!isSafeManifestPath(relative)) return std::nullopt;
  std::filesystem::path joined = folder;
  forEachSegment(relative, [&](std::string_view segment) {
    joined /= pathFromUtf8(segment);
    return true;
  });
  // The comparison is purely lexical and does not touch the disk. For the folder "C:/app" and
  // "data/a.dll" the relative path is "data/a.dll"; one that began with ".." would lie outside.
  // The caller gets the joined path, not the normalised one.
  const auto base = folder.lexically_normal();
  const auto normal = joined.lexically_normal();
  const auto inside = normal.lexically_relative(base);
  if (inside.empty() || inside.is_absolute() || *inside.begin() == "..") return std::nullopt;
  return joined;
}

}  // namespace app
