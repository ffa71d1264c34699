// The bound of the shared log file "quorvel.log", which this program's application log and
// native logger write and the tunnel program appends to. Past kLogFileLimit bytes the file is cut
// in place to its last kLogFileKeep bytes (from a line's start): cut in place, since the tunnel
// program keeps its handle open without letting the file be renamed, and every writer appends
// at the file's end, wherever that now is.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace quorvel {

inline constexpr uint64_t kLogFileLimit = 4 * 1024 * 1024;
inline constexpr uint64_t kLogFileKeep = 1024 * 1024;

struct FileTail {
  std::string bytes;
  bool whole = false;  // the file holds nothing before these bytes
};

// The file's last bytes, at most `max_bytes` of them, beginning at a line's start: a line that
// the bound cuts is left out. None when the file cannot be opened or read.
std::optional<FileTail> ReadFileTail(const std::filesystem::path& file, uint64_t max_bytes);

// When the file holds more than `limit` bytes, keeps only its last `keep` bytes from a line's
// start (none when no line starts there). True when it was cut; false when it was within the
// bound or could not be opened.
bool TrimFileToTail(const std::filesystem::path& file, uint64_t limit = kLogFileLimit, uint64_t keep = kLogFileKeep);

}  // namespace quorvel
