/*
 * Checks gunzip and the streaming GzipDecoder against a fixed payload and against data compressed
 * here with zlib. The output limit is inclusive: reaching it exactly passes, exceeding it fails as
 * TooLarge. Damaged input has to be told apart as Truncated or Corrupt.
 */
#include "platform/gzip.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "platform/crypto.h"

namespace platform {
namespace {

std::string gzipOf(const std::string& data) {
  z_stream z{};
  // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
  deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
  // Room for the worst case lets a single deflate call with Z_FINISH complete the stream;
  // total_out then gives the real size.
  std::string out(deflateBound(&z, data.size()) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// "hello\n" as made by `gzip -n`.
const std::string kHelloGz("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\xcb\x48\xcd\xc9\xc9\xe7\x02\x00\x20\x30\x3a\x36\x06\x00\x00\x00", 26);

TEST(GunzipTest, DecodesAKnownPayload) { EXPECT_EQ(gunzip(kHelloGz, 100), "hello\n"); }

TEST(GunzipTest, DecodesJoinedMembersAndAnEmptyPayload) {
  EXPECT_EQ(gunzip(kHelloGz + kHelloGz, 100), "hello\nhello\n");
  // An empty payload fits even a limit of 0.
  EXPECT_EQ(gunzip(gzipOf(""), 0), "");
}

TEST(GunzipTest, ExactlyTheLimitPassesOneByteMoreFails) {
  std::string data(100000, 'x');
  auto gz = gzipOf(data);
  EXPECT_EQ(gunzip(gz, data.size()), data);
  try {
    gunzip(gz, data.size() - 1);
    FAIL() << "limit not enforced";
  } catch (const GzipException& e) {
    EXPECT_EQ(e.kind(), GzipException::Kind::TooLarge);
  }
}

TEST(GunzipTest, ABombStopsAtTheLimitWithoutDecodingEverything) {
  auto bomb = gzipOf(std::string(64 * 1024 * 1024, '\0'));  // about 64 KB compressed
  ASSERT_LT(bomb.size(), 200000u);
  size_t delivered = 0;
  // The sink counts what gets out before the failure: the input holds 64 MB, but at most 1 MB may
  // be delivered.
  GzipDecoder decoder(1024 * 1024, [&](std::string_view chunk) { delivered += chunk.size(); });
  try {
    decoder.feed(bomb);
    FAIL() << "bomb decoded";
  } catch (const GzipException& e) {
    EXPECT_EQ(e.kind(), GzipException::Kind::TooLarge);
  }
  EXPECT_LE(delivered, 1024u * 1024u);
}

TEST(GunzipTest, TruncatedAndCorruptStreamsFail) {
  auto gz = gzipOf(std::string(5000, 'y') + "tail");
  struct Case {
    std::string input;
    GzipException::Kind kind;
  } cases[] = {
      {gz.substr(0, gz.size() - 4), GzipException::Kind::Truncated},
      {gz.substr(0, 10), GzipException::Kind::Truncated},
      {"", GzipException::Kind::Truncated},
      {"not gzip at all", GzipException::Kind::Corrupt},
      {kHelloGz.substr(0, 12) + "\xff\xff\xff" + kHelloGz.substr(15), GzipException::Kind::Corrupt},
  };
  // Cutting 4 bytes loses the trailer's length field, and 10 bytes are the bare header; the 0xff
  // bytes replace offsets 12 to 14, inside the compressed data.
  for (const auto& c : cases) {
    try {
      gunzip(c.input, 1 << 20);
      ADD_FAILURE() << "accepted input of " << c.input.size() << " bytes";
    } catch (const GzipException& e) {
      EXPECT_EQ(e.kind(), c.kind) << e.what();
    }
  }
}

TEST(GzipDecoderTest, StreamedInSmallChunksMatchesTheOriginal) {
  std::string data;
  // The pattern repeats every 251 bytes, and the largest product, 199999 * 7919, still fits a
  // 32-bit int.
  for (int i = 0; i < 200000; ++i) data += static_cast<char>((i * 7919) % 251);
  auto gz = gzipOf(data);
  std::string out;
  GzipDecoder decoder(data.size(), [&](std::string_view chunk) { out.append(chunk); });
  for (size_t i = 0; i < gz.size(); i += 333) decoder.feed(std::string_view(gz).substr(i, 333));
  decoder.finish();
  EXPECT_EQ(decoder.decodedSize(), data.size());
  EXPECT_EQ(sha256Hex(out), sha256Hex(data));
}

}  // namespace
}  // namespace platform
