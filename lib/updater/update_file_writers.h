// Writing downloads to disk while hashing them: plain (the full installer) or gzip-decoded with a
// bound on the decoded size (a file of a per-file update). Used on worker threads only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/crypto.h"
#include "platform/gzip.h"

namespace app {

class HashingFileWriter {
 public:
  // Creates or empties `target`.
  explicit HashingFileWriter(const std::filesystem::path& target);
  void write(std::string_view bytes);
  // Closes the file; the lower-case hexadecimal SHA-256 of everything written.
  std::string finish();
  // Closes the file, ignoring failures.
  void abandon() noexcept;

 private:
  std::ofstream out_;
  platform::Sha256 digest_;
};

class DecodingFileWriter {
 public:
  // `label` names the file in failure texts; more than `maxSize` decoded bytes fail.
  DecodingFileWriter(const std::filesystem::path& target, int64_t maxSize, std::string label);
  void feed(std::string_view compressed);
  // Ends the gzip stream and closes the file; the digest of the decoded bytes.
  std::string finish();
  // Closes the file, ignoring failures.
  void abandon() noexcept { file_.abandon(); }

 private:
  HashingFileWriter file_;
  std::string label_;
  platform::GzipDecoder decoder_;
};

}  // namespace app
