#include "base/log_file_bound.h"

#include <cstring>
#include <fstream>
#include <vector>

#include "base/shared_file.h"

namespace quorvel {

std::optional<FileTail> ReadFileTail(const std::filesystem::path& file, uint64_t max_bytes) {
  std::ifstream in(file, std::ios::binary | std::ios::ate);
  if (!in) return std::nullopt;
  const std::streamoff size = in.tellg();
  if (size < 0) return std::nullopt;
  const uint64_t length = static_cast<uint64_t>(size);
  const uint64_t start = length > max_bytes ? length - max_bytes : 0;
  FileTail tail;
  tail.bytes.resize(static_cast<size_t>(length - start));
  in.seekg(static_cast<std::streamoff>(start));
  in.read(tail.bytes.data(), static_cast<std::streamsize>(tail.bytes.size()));
  if (in.bad()) return std::nullopt;
  tail.bytes.resize(static_cast<size_t>(in.gcount()));
  tail.whole = start == 0;
  if (!tail.whole) {
    // The byte before the window decides whether its first line is whole: read it.
    char before = 0;
    in.clear();
    in.seekg(static_cast<std::streamoff>(start - 1));
    const bool lineStart = in.get(before) && before == '\n';
    if (!lineStart) {
      const size_t end = tail.bytes.find('\n');
      tail.bytes.erase(0, end == std::string::npos ? tail.bytes.size() : end + 1);
    }
  }
  return tail;
}

namespace {

constexpr size_t kChunk = 64 * 1024;

// Where the kept tail begins: the line start at or after `from` (`size` when none).
uint64_t LineStartFrom(SharedFile& file, uint64_t from, uint64_t size, std::vector<char>& buffer) {
  if (from == 0) return 0;
  uint64_t at = from - 1;  // the byte before: a line end there makes `from` a line's start
  while (at < size) {
    const int64_t n = file.ReadAt(at, buffer.data(), buffer.size());
    if (n <= 0) break;
    if (const void* end = std::memchr(buffer.data(), '\n', static_cast<size_t>(n))) {
      return at + static_cast<uint64_t>(static_cast<const char*>(end) - buffer.data()) + 1;
    }
    at += static_cast<uint64_t>(n);
  }
  return size;
}

}  // namespace

bool TrimFileToTail(const std::filesystem::path& path, uint64_t limit, uint64_t keep) {
  std::unique_ptr<SharedFile> file = OpenSharedFile(path);
  uint64_t size = 0;
  if (!file || !file->Size(&size) || size <= limit) return false;
  std::vector<char> buffer(kChunk);
  uint64_t from = LineStartFrom(*file, size > keep ? size - keep : 0, size, buffer);
  uint64_t to = 0;
  // Moved to the front chunk by chunk; the front is far enough behind never to overtake.
  while (from < size) {
    const int64_t n = file->ReadAt(from, buffer.data(), buffer.size());
    if (n <= 0 || !file->WriteAt(to, buffer.data(), static_cast<size_t>(n))) break;
    from += static_cast<uint64_t>(n);
    to += static_cast<uint64_t>(n);
  }
  return file->Truncate(to);
}

}  // namespace quorvel
