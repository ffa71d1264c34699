/*
 * Computes SHA-256 digests as hexadecimal text for bytes, streams and files. The file forms end in
 * the stream form, which feeds the hash blocks of up to 64 KiB, so memory use does not grow with
 * the input.
 */
#include "platform/crypto.h"

#include <fstream>

#include "toolkit/async/blocking.h"

namespace platform {

std::string toHex(const std::vector<uint8_t>& bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    // The high half comes first: 0xA7 gives "a", then "7".
    out += digits[b >> 4];
    out += digits[b & 0x0F];
  }
  return out;
}

std::string Sha256::finishHex() { return toHex(finish()); }

std::string sha256Hex(std::string_view bytes) {
  Sha256 hash;
  hash.update(bytes);
  return hash.finishHex();
}

std::string sha256Hex(std::istream& stream) {
  Sha256 hash;
  std::vector<char> buffer(64 * 1024);
  while (stream) {
    stream.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    // The last read may come up short and still bring bytes: an input of 100000 bytes gives 65536,
    // then 34464.
    if (stream.gcount() > 0) hash.update(buffer.data(), static_cast<size_t>(stream.gcount()));
  }
  if (stream.bad()) throw PlatformException("SHA-256: read failed");
  return hash.finishHex();
}

std::string sha256FileHex(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw PlatformException("SHA-256: cannot open " + file.filename().string());
  return sha256Hex(in);
}

toolkit::Future<std::string> sha256File(std::filesystem::path file) {
  auto work = [file = std::move(file)] { return sha256FileHex(file); };
  return toolkit::runBlocking(std::move(work));
}

}  // namespace platform
