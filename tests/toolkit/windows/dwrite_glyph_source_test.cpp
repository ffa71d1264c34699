/*
 * Checks the glyph masks that DWriteGlyphSource hands out, first against Direct2D's drawing of the
 * same text, then for reuse, sub-pixel placing, colour layers and eviction. For the comparison one
 * layout is drawn twice, by Direct2D through a PNG that is read back and by blending the masks
 * here, and both pictures are reduced to a box and an amount of ink. The other tests collect masks
 * in the callback of glyphs() or read the source's counters, so the order of draws within a test
 * matters. Pictures and a font built on the fly go to the "glyphs" output folder.
 */
#include "toolkit/windows/graphics/dwrite_glyph_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "graphics_test_support.h"
#include "toolkit/windows/graphics/snapshot.h"

namespace toolkit::windows {
namespace {

const Color kBlack(0xFF000000), kWhite(0xFFFFFFFF), kNight(0xFF1B1F3A);

// The weights add up to 1000 and the 500 rounds to nearest, so black gives 0 and white exactly
// 255. kNight (27, 31, 58) gives 33382 / 1000 = 33.
int Gray(Color c) { return (c.red() * 299 + c.green() * 587 + c.blue() * 114 + 500) / 1000; }

// Device pixels of one drawing as grey levels.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<double> gray;
  // Pixels are stored row by row without a bounds check, so x and y must lie inside the picture.
  double at(int x, int y) const { return gray[std::size_t(y) * width + x]; }
};

// Where text of grey `ink` on grey `paper` left its mark (pixels at least a quarter of the way to
// the ink) and how much of it: 1 a fully inked pixel.
struct Ink {
  int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
  double amount = 0;
};

// The ink and paper greys must differ, because their difference is the divisor. Its sign makes
// light text on dark paper work as well: both differences turn positive. If no pixel passes the
// threshold the box stays inverted, with left at the width and right at 0.
Ink InkOf(const Picture& picture, int ink, int paper) {
  Ink found{picture.width, picture.height, 0, 0, 0};
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const double share = (picture.at(x, y) - paper) / (ink - paper);
      // Faint edge pixels count towards the amount even when they are too weak for the box. With
      // black on white a pixel of grey 204 adds 0.2 and leaves the box alone, while one of grey
      // 153 adds 0.4 and widens it.
      found.amount += share;
      if (share > 0.25) {
        found.left = std::min(found.left, x), found.top = std::min(found.top, y);
        found.right = std::max(found.right, x + 1), found.bottom = std::max(found.bottom, y + 1);
      }
    }
  }
  return found;
}

// Doubles as the margin on all four sides in Drawing::size(), which leaves room for glyph edges
// that reach past the layout's box.
constexpr Offset kTopLeft{6, 4};

struct Drawing {
  std::string name;
  TextLayout layout;
  double scale = 1;
  Color paper = kWhite;
  Size size() const { return {layout.size.width + 2 * kTopLeft.dx, layout.size.height + 2 * kTopLeft.dy}; }
  // The small subtraction keeps floating-point noise just above a whole number from adding a pixel
  // column. A layout 180 wide at scale 1.5 gives (180 + 12) * 1.5 = 288 pixels.
  int width() const { return int(std::ceil(size().width * scale - 1e-6)); }
  int height() const { return int(std::ceil(size().height * scale - 1e-6)); }
};

Picture DrawnByDirect2D(const Drawing& drawing) {
  const std::filesystem::path file = testing::OutputFolder("glyphs") / (drawing.name + "-d2d.png");
  std::string error;
  EXPECT_TRUE(RenderCanvasToPng([&](Canvas& canvas) { canvas.drawText(drawing.layout, kTopLeft); }, drawing.size(),
                                drawing.scale, file.wstring(), &error, drawing.paper))
      << error;
  Picture picture;
  const auto image = testing::ReadPng(file);
  // An unreadable file gives a picture of 0 by 0, which the caller's comparison of widths then
  // reports.
  if (!image) return picture;
  picture.width = image->width;
  picture.height = image->height;
  for (int y = 0; y < image->height; ++y) {
    for (int x = 0; x < image->width; ++x) picture.gray.push_back(Gray(testing::PixelAt(*image, x, y)));
  }
  return picture;
}

// The masks blended over the paper, source over, in each mask's colour (its own or the text's).
Picture DrawnFromMasks(const DWriteGlyphSource& source, const Drawing& drawing) {
  Picture picture{drawing.width(), drawing.height(), {}};
  picture.gray.assign(std::size_t(picture.width) * picture.height, Gray(drawing.paper));
  const raster::DeviceTransform toDevice{drawing.scale, drawing.scale, 0, 0};
  // Masks are blended in the order they arrive, which matters where they overlap, as the layers of
  // a colour glyph do: a later one covers an earlier one.
  source.glyphs(drawing.layout, kTopLeft, toDevice, [&](const raster::GlyphMask& mask) {
    if (!mask.coverage) return;
    const int ink = Gray(mask.color.value_or(drawing.layout.style.color));
    // A mask may stick out of the picture on any side. With top at -2 the loop starts at the
    // mask's row 2, which lands on picture row 0, and the second condition stops it at the bottom
    // edge.
    for (int y = std::max(0, -mask.top); y < mask.height && mask.top + y < picture.height; ++y) {
      for (int x = std::max(0, -mask.left); x < mask.width && mask.left + x < picture.width; ++x) {
        const double a = mask.coverage[std::size_t(y) * mask.width + x] / 255.0;
        double& value = picture.gray[std::size_t(mask.top + y) * picture.width + mask.left + x];
        // Coverage 51 of 255 is a = 0.2, so black ink over white paper leaves 255 * 0.8 + 0 * 0.2
        // = 204.
        value = value * (1 - a) + ink * a;
      }
    }
  });
  return picture;
}

// Direct2D's picture above the masks', a red line between them, for looking at.
void WriteOneAboveTheOther(const std::string& name, const Picture& top, const Picture& bottom) {
  const auto bytes =
      testing::EncodeImage(GUID_ContainerFormatPng, top.width, top.height + bottom.height + 2, [&](int x, int y) {
        if (y >= top.height && y < top.height + 2) return Color(0xFFFF0000);
        // Rows below the two red ones are shifted back by top.height + 2, so the first of them
        // reads row 0 of the lower picture.
        const int v = int(std::lround(y < top.height ? top.at(x, y) : bottom.at(x, y - top.height - 2)));
        return Color::fromARGB(255, v, v, v);
      });
  const std::filesystem::path file = testing::OutputFolder("glyphs") / (name + ".png");
  if (FILE* f = _wfopen(file.c_str(), L"wb")) {
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
  }
}

TextStyle Style(double size, int weight = 400, Color color = kBlack) {
  TextStyle style;
  style.fontSize = size;
  style.fontWeight = weight;
  style.color = color;
  return style;
}

// `text` broken within `width`, its lines aligned in it as a paragraph aligns them.
TextLayout Laid(const std::string& text, const TextStyle& style, double width, TextAlign align = TextAlign::left) {
  TextLayout layout = layoutText(DWriteTextShaper::shared(), text, style, width);
  layout.size.width = width;
  layout.align = align;
  for (TextLine& line : layout.lines) line.left = align == TextAlign::center ? (width - line.width) / 2 : 0;
  return layout;
}

// How many font faces DirectWrite draws the line with.
std::size_t FacesOf(const std::string& text, const TextStyle& style) {
  const DWriteTextShaper::Line line = DWriteTextShaper::shared().layoutLine(text, style);
  // Faces are told apart by pointer, so two runs in the same face count once. `line` stays in
  // scope during the walk and keeps the layout alive.
  std::set<IDWriteFontFace*> faces;
  DrawGlyphRuns(line.layout.Get(), 0, 0, {}, [&](const GlyphRunAt& at) { faces.insert(at.run.fontFace); });
  return faces.size();
}

// DejaVu Serif with a colour glyph: its "O" drawn as a red "O" under an "o" in the text's colour
// (COLR and CPAL tables added to Debian's font file).
std::filesystem::path ColourSerifFont() {
  const std::filesystem::path original = std::filesystem::path(QUORVEL_DEJAVU_FONT_DIR) / "DejaVuSerif.ttf";
  const std::vector<uint8_t> font = testing::ReadFile(original);
  // The header of a TrueType file takes 12 bytes and holds the table count at offset 4; the
  // 16-byte table records follow it.
  if (font.size() < 12) return {};
  ComPtr<IDWriteFontFile> file;
  ComPtr<IDWriteFontFace> face;
  UINT16 glyphs[2] = {};
  const UINT32 characters[2] = {'O', 'o'};
  if (FAILED(DWriteFactory()->CreateFontFileReference(original.c_str(), nullptr, &file)) ||
      FAILED(DWriteFactory()->CreateFontFace(DWRITE_FONT_FACE_TYPE_TRUETYPE, 1, file.GetAddressOf(), 0,
                                             DWRITE_FONT_SIMULATIONS_NONE, &face)) ||
      FAILED(face->GetGlyphIndices(characters, 2, glyphs))) {
    return {};
  }
  using Bytes = std::vector<uint8_t>;
  // Numbers in a font file are big-endian, so the high byte goes first.
  const auto u16 = [](Bytes& out, unsigned v) { out.insert(out.end(), {uint8_t(v >> 8), uint8_t(v)}); };
  const auto u32 = [](Bytes& out, std::uint32_t v) {
    out.insert(out.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
  };
  const auto read16 = [&](std::size_t at) { return unsigned(font[at] << 8 | font[at + 1]); };
  const auto read32 = [&](std::size_t at) { return std::uint32_t(read16(at)) << 16 | read16(at + 2); };
  Bytes colr, cpal;
  // The offsets follow from the sizes: the header takes 14 bytes, and the single base glyph record
  // takes 6, which puts the layers at 20.
  u16(colr, 0), u16(colr, 1), u32(colr, 14), u32(colr, 20), u16(colr, 2);  // one base glyph, two layers
  u16(colr, glyphs[0]), u16(colr, 0), u16(colr, 2);
  // Layers are listed from the bottom up: "O" in palette entry 0, then "o" with 0xFFFF, the index
  // that stands for the text's own colour.
  u16(colr, glyphs[0]), u16(colr, 0), u16(colr, glyphs[1]), u16(colr, 0xFFFF);
  u16(cpal, 0), u16(cpal, 1), u16(cpal, 1), u16(cpal, 1), u32(cpal, 14), u16(cpal, 0);  // one palette: red
  cpal.insert(cpal.end(), {0, 0, 255, 255});  // blue, green, red, alpha
  struct Table {
    std::uint32_t tag;
    Bytes data;
  };
  std::vector<Table> tables{{0x434F4C52, colr}, {0x4350414C, cpal}};
  for (unsigned i = 0, count = read16(4); i < count; ++i) {
    const std::size_t record = 12 + std::size_t(i) * 16, at = read32(record + 8), length = read32(record + 12);
    if (at + length > font.size()) return {};
    tables.push_back({read32(record), Bytes(font.begin() + at, font.begin() + at + length)});
  }
  // The table directory has to be in ascending order of tag, because readers may search it by
  // halving. The new tables were put in front, so they are sorted in with the rest.
  std::sort(tables.begin(), tables.end(), [](const Table& a, const Table& b) { return a.tag < b.tag; });
  Bytes out(font.begin(), font.begin() + 4);
  // The header repeats the table count in a form made for binary search: the largest power of two
  // within the count, and its logarithm. For 20 tables that is 16 and 4, so the three fields
  // become 256, 4 and 320 - 256 = 64.
  unsigned power = 1, log = 0;
  while (power * 2 <= tables.size()) power *= 2, ++log;
  const unsigned count = unsigned(tables.size());
  u16(out, count), u16(out, power * 16), u16(out, log), u16(out, count * 16 - power * 16);
  // Data starts right behind the directory. `at` runs ahead over the offsets that the second loop
  // will fill, so both loops must take the tables in the same order and pad them alike.
  std::size_t at = 12 + tables.size() * 16;
  for (const Table& table : tables) {
    std::uint32_t sum = 0;
    // The checksum adds the table up as big-endian 32-bit words, with missing bytes at the end as
    // zeros, and wraps on overflow. Bytes 1, 2, 3, 4 add 0x01020304.
    for (std::size_t k = 0; k < table.data.size(); ++k) sum += std::uint32_t(table.data[k]) << (24 - 8 * (k % 4));
    u32(out, table.tag), u32(out, sum), u32(out, std::uint32_t(at)), u32(out, std::uint32_t(table.data.size()));
    // Each table starts on a multiple of four. The CPAL data is 18 bytes long, so its record says
    // 18 but the next table starts 20 bytes on.
    at += (table.data.size() + 3) / 4 * 4;
  }
  for (const Table& table : tables) {
    out.insert(out.end(), table.data.begin(), table.data.end());
    out.resize((out.size() + 3) / 4 * 4, 0);
  }
  const std::filesystem::path written = testing::OutputFolder("glyphs") / "ColourSerif.ttf";
  FILE* f = _wfopen(written.c_str(), L"wb");
  if (!f) return {};
  fwrite(out.data(), 1, out.size(), f);
  fclose(f);
  return written;
}

// A new fixture object is made for each test, so source_ starts without masks from another test.
// The absolute count of analyses in the phase test rests on that.
class DWriteGlyphSourceTest : public ::testing::Test {
 protected:
  DWriteGlyphSource source_;
};

TEST_F(DWriteGlyphSourceTest, GlyphsLandWhereDirect2DDrawsThemWithAsMuchInk) {
  const struct {
    const char* name;
    std::string text;
    TextStyle style;
    double width;
    TextAlign align;
    double scale;
    Color paper = kWhite;
    bool fallback = false;  // a font without some of the characters
  } cases[] = {
      {"latin-11", "Connect to the fastest server", Style(11), 200, TextAlign::left, 1},
      {"cyrillic-bold-14-centred", "Подключиться сейчас", Style(14, 700), 200, TextAlign::center, 1},
      {"two-lines-12-centred", "Servers of the subscription, sorted by latency", Style(12), 150, TextAlign::center, 1},
      {"latin-24", "Settings & Log", Style(24), 220, TextAlign::left, 1},
      {"cyrillic-16-scaled", "Жирный шрифт 45%", Style(16), 180, TextAlign::left, 1.5},
      {"bold-20-scaled-centred", "Bold Жирный 0123", Style(20, 700), 230, TextAlign::center, 1.5},
      {"light-on-dark-14-scaled", "Disconnect", Style(14, 500, kWhite), 120, TextAlign::center, 1.5, kNight},
      {"symbols-fallback-14", "Lock \U0001F512 key \U0001F511", Style(14), 120, TextAlign::left, 1, kWhite, true},
      {"emoji-fallback-scaled", "ok \U0001F600 \u2705", Style(14), 120, TextAlign::center, 1.5, kWhite, true},
      {"right-to-left-14", "\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD", Style(14), 120, TextAlign::left, 1},
  };
  for (const auto& c : cases) {
    if (c.fallback) {
      // Without a second face the case would pass without testing fallback at all, so it stops
      // here instead.
      ASSERT_GT(FacesOf(c.text, c.style), 1u) << c.name << ": the line should need a fallback font";
    }
    const Drawing drawing{c.name, Laid(c.text, c.style, c.width, c.align), c.scale, c.paper};
    const Picture direct2d = DrawnByDirect2D(drawing), ours = DrawnFromMasks(source_, drawing);
    // Must hold before the two pictures are written as one, and also catches a PNG that could not
    // be read.
    ASSERT_EQ(direct2d.width, ours.width) << c.name;
    WriteOneAboveTheOther(c.name, direct2d, ours);
    const int ink = Gray(c.style.color), paper = Gray(c.paper);
    const Ink expected = InkOf(direct2d, ink, paper), got = InkOf(ours, ink, paper);
    // Two blank pictures would agree with each other, so a minimum of ink is required before
    // comparing.
    ASSERT_GT(expected.amount, 20) << c.name;
    EXPECT_NEAR(got.left, expected.left, 1) << c.name;
    EXPECT_NEAR(got.right, expected.right, 1) << c.name;
    EXPECT_NEAR(got.top, expected.top, 1) << c.name;
    EXPECT_NEAR(got.bottom, expected.bottom, 1) << c.name;
    // The margin grows with the text: 200 pixels' worth of ink may differ by 6.
    EXPECT_NEAR(got.amount, expected.amount, expected.amount * 0.03) << c.name;
  }
}

TEST_F(DWriteGlyphSourceTest, DrawingTheSameTextAgainMakesNoAnalysis) {
  const TextLayout layout = Laid("Connect to the fastest server of Подписка", Style(14), 120);
  const auto draw = [&](Offset at, double scale) {
    int masks = 0;
    source_.glyphs(layout, at, {scale, scale, 3, 7}, [&](const raster::GlyphMask&) { ++masks; });
    return masks;
  };
  const int drawn = draw({10, 10}, 1.5);
  const DWriteGlyphSource::Counters first = source_.counters();
  // The text has 35 letters, so the bound only rules out a drawing that lost much of it.
  EXPECT_GT(drawn, 20);
  EXPECT_GT(first.analyses, 0u);
  EXPECT_EQ(draw({10, 10}, 1.5), drawn);
  // The move of 20.5 in x is 30.75 device pixels at scale 1.5, so the glyphs sit at another
  // fraction of a pixel than before.
  EXPECT_EQ(draw({30.5, 60.25}, 1.5), drawn);  // elsewhere: other phases, the same glyphs
  EXPECT_EQ(source_.counters().analyses, first.analyses);
  draw({10, 10}, 2);
  EXPECT_GT(source_.counters().analyses, first.analyses) << "another scale is another size on the device";
}

TEST_F(DWriteGlyphSourceTest, QuarterPixelPhasesGiveDistinctMasksMovingByAQuarter) {
  const TextLayout layout = Laid("l", Style(16), 20);
  struct Placed {
    int left = 0;
    std::vector<std::uint8_t> coverage;
    double centre = 0;  // of the ink along x, in device pixels
  };
  const auto place = [&](double x) {
    Placed placed;
    source_.glyphs(layout, {x, 0}, {1, 1, 0, 0}, [&](const raster::GlyphMask& mask) {
      placed.left = mask.left;
      // The bytes are copied because the mask's pointer is valid only during the callback.
      placed.coverage.assign(mask.coverage, mask.coverage + mask.width * mask.height);
      double sum = 0, moment = 0;
      for (int i = 0; i < mask.width * mask.height; ++i) {
        sum += mask.coverage[i];
        // Each pixel pulls at its middle, hence the 0.5. Coverage 50 in column 10 and 150 in
        // column 11 gives (50 * 10.5 + 150 * 11.5) / 200 = 11.25.
        moment += mask.coverage[i] * (mask.left + i % mask.width + 0.5);
      }
      placed.centre = moment / sum;
    });
    return placed;
  };
  const Placed phases[] = {place(10), place(10.25), place(10.5), place(10.75)};
  for (int i = 0; i < 4; ++i) {
    for (int j = i + 1; j < 4; ++j) {
      EXPECT_TRUE(phases[i].left != phases[j].left || phases[i].coverage != phases[j].coverage) << i << " " << j;
    }
    if (i > 0) {
      // The tolerance is below half a step, so a repeated phase (0) or a skipped one (0.5) fails.
      EXPECT_NEAR(phases[i].centre - phases[i - 1].centre, 0.25, 0.1) << i;
    }
  }
  // A whole pixel further is phase 0 again: the same bytes, moved by one column.
  const Placed next = place(11);
  EXPECT_EQ(next.left, phases[0].left + 1);
  EXPECT_EQ(next.coverage, phases[0].coverage);
  EXPECT_EQ(source_.counters().analyses, 1u) << "one analysis gives a glyph's every phase";
}

TEST_F(DWriteGlyphSourceTest, AColourFontsGlyphComesAsItsLayersInTheirColours) {
  const std::filesystem::path font = ColourSerifFont();
  ASSERT_FALSE(font.empty());
  // Has to come before any layout in this test, since the style below names the family that the
  // built font provides.
  ASSERT_GE(DWriteTextShaper::LoadPrivateFonts({font}), 1u);
  TextStyle style = Style(24);
  style.fontFamily = "DejaVu Serif";
  const auto masksOf = [&](const std::string& text) {
    std::vector<raster::GlyphMask> masks;
    source_.glyphs(Laid(text, style, 60), {4, 4}, {1.5, 1.5, 0, 0}, [&](const raster::GlyphMask& mask) {
      masks.push_back(mask);
      masks.back().coverage = nullptr;  // not valid past the call
    });
    return masks;
  };
  const std::vector<raster::GlyphMask> layers = masksOf("O"), plain = masksOf("o");
  ASSERT_EQ(layers.size(), 2u);
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_EQ(layers[0].color, Color(0xFFFF0000));
  EXPECT_EQ(layers[1].color, std::nullopt) << "the text's own colour";
  EXPECT_GT(layers[0].width, layers[1].width) << "the red O under the o";
  EXPECT_EQ(layers[1].left, plain[0].left) << "a layer lies where its glyph would";
  EXPECT_EQ(layers[1].top, plain[0].top);
}

TEST(DWriteGlyphSourceBoundTest, TheCacheKeepsWithinItsBoundAndDropsTheLeastRecentlyUsed) {
  const TextLayout layout = Laid("The quick brown fox jumps over the lazy dog 0123456789", Style(14), 400);
  // A bound of 6 KB is too small for all the glyphs of the sentence, so drawing it once already
  // forces evictions.
  DWriteGlyphSource small(DWriteTextShaper::shared(), 6 * 1024);
  const auto draw = [&](const TextLayout& text) {
    small.glyphs(text, {0, 0}, {1, 1, 0, 0}, [](const raster::GlyphMask&) {});
    return small.counters().analyses;
  };
  draw(layout);
  EXPECT_LE(small.counters().bytes, 6u * 1024);
  EXPECT_GT(small.counters().masks, 0u);
  const TextLayout recent = Laid("789", Style(14), 40), early = Laid("Tq", Style(14), 40);
  const std::uint64_t analyses = small.counters().analyses;
  // The recent glyphs must be tried before the early ones: drawing the early ones adds masks,
  // which may push the recent ones out.
  EXPECT_EQ(draw(recent), analyses) << "the last drawn are kept";
  EXPECT_GT(draw(early), analyses) << "the first drawn were dropped";

  // Room for exactly three entries, as each bitmap below has 10 * 10 = 100 bytes and kEntryBytes
  // is charged on top. The keys differ in the glyph number alone, so no font is needed.
  GlyphMaskCache cache(3 * (GlyphMaskCache::kEntryBytes + 100));
  const auto key = [](std::uint16_t glyph) { return GlyphKey{nullptr, glyph, 14, 1, 1, 0, 0}; };
  const auto bitmap = [] { return GlyphBitmap{0, 0, 10, 10, std::vector<std::uint8_t>(100, 255)}; };
  for (std::uint16_t glyph : {1, 2, 3}) cache.insert(key(glyph), nullptr, bitmap());
  // find() counts as a use. The order from oldest to newest goes from 1, 2, 3 to 2, 3, 1, and the
  // fourth insert drops 2.
  ASSERT_NE(cache.find(key(1)), nullptr);  // used again: 2 is now the least recent
  cache.insert(key(4), nullptr, bitmap());
  EXPECT_EQ(cache.find(key(2)), nullptr);
  EXPECT_NE(cache.find(key(1)), nullptr);
  EXPECT_NE(cache.find(key(3)), nullptr);
  EXPECT_NE(cache.find(key(4)), nullptr);
  EXPECT_EQ(cache.size(), 3u);
  EXPECT_EQ(cache.bytes(), 3 * (GlyphMaskCache::kEntryBytes + 100));
}

}  // namespace
}  // namespace toolkit::windows
