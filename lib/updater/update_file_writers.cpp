/*
 * Writes a download to disk and computes the SHA-256 of the same bytes, with or without gzip
 * decoding on the way. Decoded pieces pass from the decoder's callback into the hashing writer, so
 * both the digest and the size limit concern uncompressed content. The digest comes from finish,
 * which belongs after the last piece.
 */
#include "lib/updater/update_file_writers.h"

#include "lib/updater/update_errors.h"

namespace app {

HashingFileWriter::HashingFileWriter(const std::filesystem::path& target)
    : out_(target, std::ios::binary | std::ios::trunc) {
  if (!out_) throw UpdateFileError("cannot create a download file");
}

void HashingFileWriter::write(std::string_view bytes) {
  out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out_) throw UpdateFileError("cannot write a download file");
  digest_.update(bytes);
}

std::string HashingFileWriter::finish() {
  // Closing flushes buffered bytes, so a full disk may show up only here; no digest is returned
  // then.
  out_.close();
  if (out_.fail()) throw UpdateFileError("cannot write a download file");
  return digest_.finishHex();
}

void HashingFileWriter::abandon() noexcept {
  // No exceptions are set on the stream: a failed close only sets its state, which nobody reads.
  out_.close();
}

DecodingFileWriter::DecodingFileWriter(const std::filesystem::path& target, int64_t maxSize, std::string label)
    : file_(target),
      label_(std::move(label)),
      decoder_(static_cast<size_t>(maxSize < 0 ? 0 : maxSize), [this](std::string_view decoded) { file_.write(decoded); }) {}

void DecodingFileWriter::feed(std::string_view compressed) {
  try {
    decoder_.feed(compressed);
  } catch (const platform::GzipException& e) {
    if (e.kind() == platform::GzipException::Kind::TooLarge) {
      throw UpdateFormatError("larger than its manifest size: " + label_);
    }
    throw;
  }
}

std::string DecodingFileWriter::finish() {
  decoder_.finish();
  return file_.finish();
}

}  // namespace app
