/*
 * Checks the SHA-256 helpers and the random byte source. One table of known digests runs through
 * the whole-string, incremental, stream and file forms, so a difference between the forms shows up
 * as well as a wrong digest. The file hash done on a worker is awaited through a virtual-time
 * loop.
 */
#include "platform/crypto.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "loop_helpers.h"
#include "temp_dir.h"
#include "toolkit/async/virtual_time_loop.h"

namespace platform {
namespace {

struct Vector {
  std::string input;
  std::string digest;
};

// FIPS 180-2 and NIST example vectors.
const Vector kVectors[] = {
    {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
};

TEST(Sha256Test, KnownVectorsWholeStreamedAndFromFile) {
  TempDir dir;
  for (const auto& v : kVectors) {
    EXPECT_EQ(sha256Hex(v.input), v.digest);

    Sha256 incremental;
    // Seven does not divide SHA-256's 64-byte block, so updates straddle block borders; the
    // million-byte input ends with a one-byte piece, and the empty one gets no update at all.
    for (size_t i = 0; i < v.input.size(); i += 7) incremental.update(std::string_view(v.input).substr(i, 7));
    EXPECT_EQ(incremental.finishHex(), v.digest);

    std::istringstream stream(v.input);
    EXPECT_EQ(sha256Hex(stream), v.digest);

    auto file = dir.path() / "input.bin";
    // The temporary stream closes at the end of the statement, which flushes the bytes before the
    // file is hashed.
    std::ofstream(file, std::ios::binary) << v.input;
    EXPECT_EQ(sha256FileHex(file), v.digest);
  }
}

TEST(Sha256Test, BinaryBytesAreHashedAsTheyAre) {
  // The explicit length keeps the zero bytes; without it the string would end at the first one and
  // be empty.
  std::string bytes("\x00\xff\x10\x00", 4);
  EXPECT_NE(sha256Hex(bytes), sha256Hex(std::string("\x00\xff\x10", 3)));
  EXPECT_EQ(sha256Hex(bytes).size(), 64u);
}

TEST(Sha256Test, MissingFileFails) {
  TempDir dir;
  EXPECT_THROW(sha256FileHex(dir.path() / "absent"), PlatformException);
}

TEST(Sha256Test, FileHashOnAWorkerCompletesOnTheLoop) {
  toolkit::VirtualTimeLoop loop;
  TempDir dir;
  std::ofstream(dir.path() / "abc", std::ios::binary) << "abc";
  EXPECT_EQ(platform_test::awaitOn(loop, sha256File(dir.path() / "abc")), kVectors[1].digest);
  EXPECT_THROW(platform_test::awaitOn(loop, sha256File(dir.path() / "absent")), PlatformException);
}

TEST(RandomBytesTest, GivesTheCountAskedForAndDiffersBetweenCalls) {
  for (size_t count : {0, 1, 3, 5, 17}) EXPECT_EQ(randomBytes(count).size(), count);
  std::set<std::vector<uint8_t>> seen;
  for (int i = 0; i < 8; ++i) {
    auto bytes = randomBytes(16);
    ASSERT_EQ(bytes.size(), 16u);
    seen.insert(bytes);
  }
  EXPECT_EQ(seen.size(), 8u);
}

}  // namespace
}  // namespace platform
