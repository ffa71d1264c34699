/*
 * Checks text measuring, font metrics, line breaking and the loading of private font files against
 * real fonts. All the shaping tests use the one shared DWriteTextShaper, and LoadPrivateFonts
 * changes what that shaper finds, so a loaded family remains visible to later tests in the same
 * process. Exact widths depend on the fonts installed, so most checks compare two measurements or
 * use wide bounds.
 */
#include "toolkit/windows/graphics/dwrite_text_shaper.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "toolkit/windows/graphics/private_fonts.h"

namespace toolkit::windows {
namespace {

// An empty family leaves the choice to the shaper, which resolves it to a family the system has.
TextStyle Style(double size = 14, int weight = 400, std::string family = {}) {
  TextStyle style;
  style.fontSize = size;
  style.fontWeight = weight;
  style.fontFamily = std::move(family);
  return style;
}

class DWriteTextShaperTest : public ::testing::Test {
 protected:
  const DWriteTextShaper& shaper_ = DWriteTextShaper::shared();
};

TEST_F(DWriteTextShaperTest, SystemHasAFontFamilyToDrawWith) {
  ASSERT_TRUE(shaper_.available());
  const std::string family = shaper_.resolveFamily("");
  EXPECT_FALSE(family.empty());
  EXPECT_TRUE(shaper_.hasFamily(family)) << family;
  // An unknown name falls back to the same family as an empty one.
  EXPECT_EQ(shaper_.resolveFamily("No Such Family Anywhere"), family);
}

TEST_F(DWriteTextShaperTest, WidthsGrowWithTextSizeAndWeight) {
  const TextStyle regular = Style(), bold = Style(14, 700), large = Style(28);
  const struct {
    const char* name;
    double narrower, wider;
    bool strictly;  // a font without a bold face may draw bold as wide as regular
  } cases[] = {
      {"longer text", shaper_.measure("Hello", regular), shaper_.measure("Hello, world", regular), true},
      {"longer Cyrillic", shaper_.measure("Привет", regular), shaper_.measure("Привет, мир", regular), true},
      {"bold", shaper_.measure("Connect now", regular), shaper_.measure("Connect now", bold), false},
      {"larger size", shaper_.measure("Connect", regular), shaper_.measure("Connect", large), true},
      {"trailing space", shaper_.measure("ab", regular), shaper_.measure("ab ", regular), true},
  };
  for (const auto& c : cases) {
    EXPECT_GT(c.narrower, 0) << c.name;
    EXPECT_GE(c.wider, c.narrower) << c.name;
    if (c.strictly) {
      EXPECT_GT(c.wider, c.narrower) << c.name;
    }
  }
  const double small = shaper_.measure("Connect", regular), big = shaper_.measure("Connect", large);
  // Twice the size need not give exactly twice the width; a ratio from 1.75 to 2.25 passes.
  EXPECT_NEAR(big / small, 2.0, 0.25);
  EXPECT_EQ(shaper_.measure("", regular), 0);
}

TEST_F(DWriteTextShaperTest, CyrillicAndLetterSpacingMeasure) {
  TextStyle style = Style();
  const double plain = shaper_.measure("Подключиться", style);
  EXPECT_GT(plain, 14 * 4);
  style.letterSpacing = 2;
  const double spaced = shaper_.measure("Подключиться", style);
  // The word has 12 letters, so spacing of 2 adds 24. The tolerance is a little more than one gap,
  // so 22 passes too, where the last letter gets none.
  EXPECT_NEAR(spaced - plain, 12 * 2, 2.5);
}

TEST_F(DWriteTextShaperTest, MetricsComeFromTheFontAndScaleWithSize) {
  const FontMetrics m14 = shaper_.metrics(Style(14)), m28 = shaper_.metrics(Style(28));
  EXPECT_GT(m14.ascent, 14 * 0.5);
  EXPECT_LT(m14.ascent, 14 * 1.5);
  EXPECT_GT(m14.descent, 0);
  // Ascent scales in proportion to the size, hence the tight tolerance, unlike the widths above.
  EXPECT_NEAR(m28.ascent, 2 * m14.ascent, 0.01);
  const auto line = shaper_.layoutLine("Привет", Style(14));
  ASSERT_TRUE(line.layout);
  EXPECT_NEAR(line.baseline, m14.ascent, 14 * 0.5);
}

TEST_F(DWriteTextShaperTest, LayoutBreaksLinesWithTheMeasuredWidths) {
  const TextStyle style = Style();
  const std::string text = "Подключение к серверу установлено";
  const double width = shaper_.measure(text, style);
  // One unit of slack keeps rounding from breaking a line that just fits.
  TextLayout one = layoutText(shaper_, text, style, width + 1);
  EXPECT_EQ(one.lines.size(), 1u);
  TextLayout wrapped = layoutText(shaper_, text, style, width / 2);
  // Stops the test if there is no second line, because lines[1] is read below.
  ASSERT_GE(wrapped.lines.size(), 2u);
  for (const auto& line : wrapped.lines) EXPECT_LE(line.width, width / 2 + 0.5) << line.text;
  EXPECT_GT(wrapped.lines[1].baseline, wrapped.lines[0].baseline);
}

TEST(PrivateFontsTest, OnlyFontFilesOfTheFolderItselfAreTaken) {
  const auto folder = std::filesystem::temp_directory_path() / "quorvel-font-files";
  // A failed ASSERT leaves the test before the cleanup at its end, so files from an earlier run
  // may still be here.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder / "nested");
  // The files hold just an "x", so being taken depends on the name and not on valid font data.
  // "b.TTF" covers capitals in the extension, and it is created before "a.otf" although the result
  // must list it second.
  for (const char* name : {"b.TTF", "a.otf", "notes.txt", "nested/c.otf"}) std::ofstream(folder / name) << "x";
  const std::vector<std::filesystem::path> files = FontFilesIn(folder);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].filename(), "a.otf");
  EXPECT_EQ(files[1].filename(), "b.TTF");
  // A folder that does not exist gives an empty list and not an exception.
  EXPECT_TRUE(FontFilesIn(folder / "missing").empty());
  std::filesystem::remove_all(folder);
}

// Debian's fonts-inter, as the windows build ships it beside the program.
TEST(PrivateFontsTest, TheApplicationsOwnFontFilesGiveTheirFamilyToThisProcess) {
  const std::filesystem::path inter = QUORVEL_INTER_FONT_DIR;
  ASSERT_TRUE(std::filesystem::exists(inter / "Inter-Regular.otf")) << "fonts-inter is missing (scripts/setup)";
  const DWriteTextShaper& shaper = DWriteTextShaper::shared();
  const TextStyle inter14 = Style(14, 400, "Inter");
  // Taken before any loading, to show that a failed load leaves the resolved family as it was. The
  // check for no private "Inter" likewise needs this to be the first load of that family in the
  // process.
  const std::string before = shaper.resolveFamily("Inter");

  EXPECT_EQ(DWriteTextShaper::LoadPrivateFonts({inter / "No-Such-Face.otf"}), 0u) << "nothing to load";
  EXPECT_FALSE(shaper.hasPrivateFamily("Inter"));
  EXPECT_EQ(shaper.resolveFamily("Inter"), before);

  // Regular and bold are loaded in one call, so that weight 700 below finds a face of the same
  // family.
  EXPECT_GE(DWriteTextShaper::LoadPrivateFonts({inter / "Inter-Regular.otf", inter / "Inter-Bold.otf"}), 1u);
  EXPECT_TRUE(shaper.hasPrivateFamily("Inter"));
  EXPECT_EQ(shaper.resolveFamily("Inter"), "Inter");
  const double regular = shaper.measure("Quorvel Подключиться", inter14);
  const double bold = shaper.measure("Quorvel Подключиться", Style(14, 700, "Inter"));
  // The text has 20 characters, so the bound of 112 asks for 5.6 on average.
  EXPECT_GT(regular, 14 * 8);
  // Strictly wider here, while the system font test also accepts equal widths, because a real bold
  // face is known to be loaded.
  EXPECT_GT(bold, regular) << "the bold face is Inter's own";
  const FontMetrics metrics = shaper.metrics(inter14);
  EXPECT_GT(metrics.ascent, 10);
  EXPECT_LT(metrics.ascent, 16);
  // The private lookup covers loaded files only, so a system family does not count even where it
  // is installed.
  EXPECT_FALSE(shaper.hasPrivateFamily("Segoe UI"));
}

// Debian's fonts-dejavu-core, the fixed-width face the windows build ships for code and logs.
TEST(PrivateFontsTest, TheShippedMonospaceFaceGivesEveryCharacterOneAdvance) {
  const std::filesystem::path dejavu = QUORVEL_DEJAVU_FONT_DIR;
  ASSERT_TRUE(std::filesystem::exists(dejavu / "DejaVuSansMono.ttf")) << "fonts-dejavu-core is missing (scripts/setup)";
  const DWriteTextShaper& shaper = DWriteTextShaper::shared();
  EXPECT_GE(DWriteTextShaper::LoadPrivateFonts({dejavu / "DejaVuSansMono.ttf", dejavu / "DejaVuSansMono-Bold.ttf"}), 1u);
  EXPECT_TRUE(shaper.hasPrivateFamily("DejaVu Sans Mono"));
  const TextStyle mono = Style(12, 400, "DejaVu Sans Mono");
  const double narrow = shaper.measure("iiiiiiii", mono);
  // Eight characters at size 12 must exceed 48, half the font size each, so that equal widths of
  // zero cannot pass the comparisons below.
  EXPECT_GT(narrow, 12 * 8 * 0.5);
  EXPECT_NEAR(shaper.measure("MMMMMMMM", mono), narrow, 0.01);
  // Each string compared here is eight characters long; this one is made of two blanks, three for
  // the quoted letter, a colon, a blank and a digit.
  EXPECT_NEAR(shaper.measure("  \"a\": 1", mono), narrow, 0.01) << "blanks as wide as letters: JSON keeps its indent";
  EXPECT_NEAR(shaper.measure("ЖЖЖЖЖЖЖЖ", mono), narrow, 0.01);
}

}  // namespace
}  // namespace toolkit::windows
