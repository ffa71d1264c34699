/*
 * Checks how an update manifest is read: the rules for paths, digests and sizes in one entry, then
 * the manifest as a whole, then the joining of a path to the application folder. Failures come in
 * two kinds. UpdateFormatError carries a message that most cases compare word for word, and
 * UpdateTypeError stands for a value of the wrong JSON type. Each test begins with valid data and
 * spoils one part, so the failure can be traced to that part.
 */
#include "lib/updater/update_manifest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/updater/update_errors.h"

namespace app {
namespace {

// A SHA-256 digest written in hexadecimal has 64 digits.
const std::string kHash(64, 'a');

// A valid entry for the tests to spoil. The two sizes differ, so mixing them up would be noticed.
nlohmann::json entry(const nlohmann::json& path) {
  return {{"path", path}, {"sha256", kHash}, {"size", 10}, {"gz_size", 5}};
}

TEST(ManifestEntry, PathRules) {
  // Names that only resemble refused ones have to pass: the dots in a..b are part of a name,
  // console.dll merely begins with CON, and COM10 goes beyond the one-digit device names.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"Quorvel.exe", true},
      {"data/flutter_assets/a.bin", true},
      {"runtime/xray.exe", true},
      {".hidden", true},
      {"a..b/c", true},
      {"console.dll", true},
      {"COM10", true},
      {"", false},
      {"/abs.dll", false},
      {"a//b", false},
      {"a/", false},
      {"./a", false},
      {"a/./b", false},
      {"../a", false},
      {"a/../../b", false},
      {"..", false},
      {"a\\b", false},
      {"C:/Windows/x.dll", false},
      {"a.dll:stream", false},
      // Reserved device names, with or without extension, in any case and at any depth.
      {"CON", false},
      {"con.txt", false},
      {"data/NUL", false},
      {"Nul.dll", false},
      {"PRN", false},
      {"aux.json", false},
      {"COM1", false},
      {"com9.log", false},
      {"LPT1", false},
      {"lpt0", false},
      {"COM\xC2\xB9", false},
      {"CONIN$", false},
      {"conout$.x", false},
      {"CON .txt", false},
      // Windows drops trailing dots and blanks, so such names alias other files.
      {"a.", false},
      {"a ", false},
      {"dir./a", false},
      {"dir /a", false},
      {"a\tb", false},
      {"a*b", false},
      {"a?b", false},
      {"a\"b", false},
      {"a<b", false},
      {"a|b", false},
  };
  for (const auto& [path, ok] : cases) {
    // Each path is tried twice, on the rule alone and through readManifestEntry, so that the
    // reader cannot skip the rule.
    EXPECT_EQ(isSafeManifestPath(path), ok) << path;
    if (ok) {
      EXPECT_EQ(readManifestEntry(entry(path)).path, path);
    } else {
      try {
        readManifestEntry(entry(path));
        // Reached only if nothing was thrown; without it an accepted bad path would pass the test
        // unnoticed.
        ADD_FAILURE() << "accepted " << path;
      } catch (const UpdateFormatError& e) {
        EXPECT_EQ(std::string(e.what()), "bad path in manifest: " + path);
      }
    }
  }
}

TEST(ManifestEntry, DigestAndSizes) {
  auto upper = entry("a.dll");
  // Digests may arrive in capitals but are handed on in lower case, so later comparisons can use
  // one form.
  upper["sha256"] = std::string(64, 'A');
  const auto read = readManifestEntry(upper);
  EXPECT_EQ(read.sha256, std::string(64, 'a'));
  EXPECT_EQ(read.size, 10);
  EXPECT_EQ(read.gzSize, 5);

  // One digit short, one too many, a letter outside a to f, and two values that are not strings.
  // All end in the same format error, even those of the wrong type.
  for (const nlohmann::json& digest : {nlohmann::json(std::string(63, 'a')), nlohmann::json(std::string(65, 'a')),
                                       nlohmann::json(std::string(63, 'a') + "g"), nlohmann::json(nullptr),
                                       nlohmann::json(12)}) {
    auto bad = entry("a.dll");
    bad["sha256"] = digest;
    try {
      readManifestEntry(bad);
      ADD_FAILURE() << digest;
    } catch (const UpdateFormatError& e) {
      EXPECT_EQ(std::string(e.what()), "bad hash for a.dll");
    }
  }

  auto fraction = entry("a.dll");
  // A fraction is cut off, not refused: 10.9 is read as 10.
  fraction["size"] = 10.9;
  EXPECT_EQ(readManifestEntry(fraction).size, 10);

  for (const nlohmann::json& size : {nlohmann::json("10"), nlohmann::json(nullptr), nlohmann::json::array()}) {
    auto bad = entry("a.dll");
    bad["gz_size"] = size;
    EXPECT_THROW(readManifestEntry(bad), UpdateTypeError) << size;
  }
  // A missing size fails in the same way as one of the wrong type.
  auto missing = entry("a.dll");
  missing.erase("size");
  EXPECT_THROW(readManifestEntry(missing), UpdateTypeError);
  // These are numbers, so they pass as a type but fail as a value: two are negative and 1e300 does
  // not fit a 64-bit integer. That is why the format error is expected here.
  for (const nlohmann::json& size : {nlohmann::json(-1), nlohmann::json(1e300), nlohmann::json(-0.5e10)}) {
    auto bad = entry("a.dll");
    bad["size"] = size;
    EXPECT_THROW(readManifestEntry(bad), UpdateFormatError) << size;
  }
}

std::string manifestText(const nlohmann::json& version, const nlohmann::json& files) {
  return nlohmann::json{{"version", version}, {"files", files}}.dump();
}

TEST(Manifest, ReadsEntriesInOrderForTheTrimmedVersion) {
  // The blanks around the version are removed before it is compared with the wanted one, and the
  // entries keep their order in the list.
  const auto files = readManifest(manifestText(" 1.2.0 ", {entry("Quorvel.exe"), entry("data/app.so")}), "1.2.0");
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].path, "Quorvel.exe");
  EXPECT_EQ(files[1].path, "data/app.so");
}

TEST(Manifest, Rejections) {
  struct Case {
    const char* name;
    std::string body;
    std::string failure;  // empty: a type failure
  };
  // The version is judged before the files, so a manifest without one, or a bare array, is
  // reported as meant for another version. The executable must match in letter case and lie at the
  // top level. One bad entry spoils the whole manifest, even after a good one.
  const std::vector<Case> cases = {
      {"other version", manifestText("1.3.0", {entry("Quorvel.exe")}), "manifest is for another version"},
      {"no version", R"({"files": []})", "manifest is for another version"},
      {"array", "[]", "manifest is for another version"},
      {"not json", "{", "manifest is not valid JSON"},
      {"bad utf-8", std::string("{\"version\": \"1.2.0\xff\"}"), "manifest is not valid JSON"},
      {"no executable", manifestText("1.2.0", {entry("quorvel.exe"), entry("bin/Quorvel.exe")}),
       "manifest without Quorvel.exe"},
      {"bad entry", manifestText("1.2.0", {entry("Quorvel.exe"), entry("../evil.dll")}),
       "bad path in manifest: ../evil.dll"},
      {"files not a list", R"({"version": "1.2.0", "files": {}})", ""},
      {"entry not an object", manifestText("1.2.0", {entry("Quorvel.exe"), "x"}), ""},
  };
  for (const auto& c : cases) {
    try {
      readManifest(c.body, "1.2.0");
      ADD_FAILURE() << c.name;
    } catch (const UpdateFormatError& e) {
      EXPECT_EQ(std::string(e.what()), c.failure) << c.name;
    } catch (const UpdateTypeError&) {
      // Rows with an empty failure must end here. If they raised a format error instead, its
      // message would be compared with the empty text and the test would fail.
      EXPECT_EQ(c.failure, "") << c.name;
    }
  }
}

TEST(Manifest, ResolvedPathsStayInsideTheFolder) {
  const std::filesystem::path folder = std::filesystem::path("app") / "Quorvel";
  EXPECT_EQ(manifestPathInside(folder, "data/x.bin"), folder / "data" / "x.bin");
  // This path would lead back into the same folder, yet it is refused: a ".." is rejected wherever
  // it ends up.
  EXPECT_EQ(manifestPathInside(folder, "../Quorvel/x"), std::nullopt);
  EXPECT_EQ(manifestPathInside(folder, "/x"), std::nullopt);
  // An empty path would stand for the folder itself, not for a file in it.
  EXPECT_EQ(manifestPathInside(folder, ""), std::nullopt);
}

}  // namespace
}  // namespace app
