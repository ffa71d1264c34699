/*
 * Turns an asset name into a path inside the base folder and reads that file whole. The name is
 * checked twice: part by part as text, then as a resolved path against the resolved base. Every
 * failure yields an empty optional rather than an exception from the checks.
 */
#include "toolkit/material/asset_bundle.h"

#include <algorithm>
#include <fstream>
#include <system_error>

namespace toolkit {

namespace {
// Not owned: the bundle must outlive its time as the current one.
const AssetBundle* g_bundle = nullptr;

bool safePart(const std::string& part) {
  if (part.empty() || part == "." || part == "..") return false;
  for (char c : part) {
    if (c == '\\' || c == ':' || c == '\0' || static_cast<unsigned char>(c) < 0x20) return false;
  }
  return true;
}
}  // namespace

const AssetBundle* AssetBundle::current() { return g_bundle; }
void AssetBundle::setCurrent(const AssetBundle* bundle) { g_bundle = bundle; }

std::optional<std::filesystem::path> FolderAssetBundle::pathOf(const std::string& name) const {
  if (name.empty() || name.front() == '/') return std::nullopt;
  std::filesystem::path relative;
  std::size_t start = 0;
  // The <= gives "a/" a last, empty part, which is refused.
  while (start <= name.size()) {
    std::size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    std::string part = name.substr(start, end - start);
    if (!safePart(part)) return std::nullopt;
    relative /= part;
    start = end + 1;
  }
  // Links inside the folder may not point out of it either.
  std::error_code ec;
  auto base = std::filesystem::weakly_canonical(base_, ec);
  if (ec) return std::nullopt;
  // A base ending in a separator has an empty last component that would match nothing in the
  // file's path.
  if (!base.has_filename()) base = base.parent_path();
  auto full = std::filesystem::weakly_canonical(base / relative, ec);
  if (ec) return std::nullopt;
  // Compares whole components, so "/app/data2" does not count as inside "/app/data".
  auto [b, f] = std::mismatch(base.begin(), base.end(), full.begin(), full.end());
  if (b != base.end()) return std::nullopt;
  return full;
}

std::optional<std::vector<uint8_t>> FolderAssetBundle::load(const std::string& name) const {
  auto path = pathOf(name);
  if (!path) return std::nullopt;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(*path, ec)) return std::nullopt;
  auto size = std::filesystem::file_size(*path, ec);
  // Checked before the buffer is allocated, which bounds the memory one asset can take.
  if (ec || size > kMaxAssetBytes) return std::nullopt;
  std::ifstream in(*path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<uint8_t> bytes(static_cast<std::size_t>(size));
  // An empty file skips the read and gives an empty vector, which differs from no result.
  if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size))) return std::nullopt;
  return bytes;
}

}  // namespace toolkit
