/*
 * Judges recorded text pixel by pixel and puts failures into sentences. One check works out what a
 * pixel of ink should have become and compares that with what is shown; the other compares the
 * ink's colour with the colour beneath it. Both go through the runs on their own, keep nothing
 * between calls and give at most one finding per run, worded with the same helpers for boxes,
 * colours and ratios.
 */
#include "toolkit/testing/text_checks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <set>

#include "toolkit/material/colors.h"
#include "toolkit/raster/pixel_math.h"
#include "toolkit/testing/cover_checks.h"

namespace toolkit {
namespace {

// A change of a pixel smaller than this (in its largest channel) cannot be told from none.
constexpr int kMeasurable = 24;
// A run whose ink lacks fewer pixels than this is taken as whole.
constexpr int kMissingPixels = 3;
// The share of a run's ink that may lie on colours it is too faint on.
constexpr double kFaintShare = 0.1;

int channel(std::uint32_t p, int shift) { return int((p >> shift) & 255); }

int difference(std::uint32_t a, std::uint32_t b) {
  int most = 0;
  for (int shift : {0, 8, 16, 24}) most = std::max(most, std::abs(channel(a, shift) - channel(b, shift)));
  return most;
}

// A premultiplied pixel as the colour a reader sees (what is not covered counts as black).
Color seen(std::uint32_t p) { return Color(0xFF000000u | (p & 0x00FFFFFFu)); }

std::string hex(Color c) {
  char out[16];
  if (c.alpha() == 255) {
    std::snprintf(out, sizeof out, "#%06X", unsigned(c.argb & 0xFFFFFFu));
  } else {
    std::snprintf(out, sizeof out, "#%08X", unsigned(c.argb));
  }
  return out;
}

// Rounds down, so a ratio just under a bound does not read as reaching it: 4.497 prints as 4.49:1.
std::string ratio(double r) {
  char out[16];
  std::snprintf(out, sizeof out, "%.2f:1", std::floor(r * 100) / 100);
  return out;
}

std::string shortened(std::string text) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  const std::vector<std::size_t> starts = codePointStarts(text);
  constexpr std::size_t kLongest = 60;
  // starts holds one entry more than there are code points. Cutting at one of its entries keeps a
  // UTF-8 sequence from being split.
  if (starts.size() - 1 <= kLongest) return text;
  return text.substr(0, starts[kLongest]) + kEllipsis;
}

std::string describeRun(const TextRun& run) {
  return "text \"" + shortened(run.text()) + "\" at " + describeBox(run.linesBox);
}

// The code points of the run's lines that the device pixels fall on, in reading order, runs of
// neighbours joined and gaps shown by an ellipsis.
std::string codePointsAt(const TextRun& run, const std::vector<const TextInk*>& pixels) {
  const TextLayout& layout = run.layout;
  const TextShaper& shaper = TextShaper::current();
  std::vector<std::vector<double>> carets;
  std::vector<std::vector<std::string>> points;
  for (const TextLine& line : layout.lines) {
    carets.push_back(shaper.caretOffsets(line.text, layout.style));
    points.push_back(splitCodePoints(line.text));
  }
  // Many pixels fall on one code point, which the set keeps once. Its order, by line and then by
  // index, is the reading order the output needs.
  std::set<std::pair<std::size_t, std::size_t>> hit;
  for (const TextInk* ink : pixels) {
    // Takes the pixel's centre back through the device transform, to a place relative to the run's
    // top left corner.
    const double x = (ink->x + 0.5 - run.toDevice.tx) / run.toDevice.sx - run.topLeft.dx;
    const double y = (ink->y + 0.5 - run.toDevice.ty) / run.toDevice.sy - run.topLeft.dy;
    std::size_t l = 0;
    while (l + 1 < layout.lines.size() && y >= layout.lines[l + 1].top) ++l;
    const std::vector<double>& at = carets[l];
    // Finding a code point takes a caret on both sides of it, so one caret more than code points.
    // Pixels on a line where the counts differ are left out, and the result may be empty.
    if (at.size() != points[l].size() + 1 || points[l].empty()) continue;
    const double along = x - layout.lines[l].left;
    std::size_t i = 0;
    while (i + 1 < points[l].size() && along >= at[i + 1]) ++i;
    hit.insert({l, i});
  }
  std::string out;
  std::optional<std::pair<std::size_t, std::size_t>> last;
  for (const auto& [l, i] : hit) {
    if (last) {
      // Spaces have no ink: a gap of spaces alone goes with its neighbours.
      bool spaces = last->first == l;
      // In "ab cd", hits on 0, 1 and 3 give "ab c", as only a space lies between. In "abcd", hits
      // on 0 and 3 give an ellipsis between a and d. A change of line gives an ellipsis too.
      for (std::size_t k = last->second + 1; spaces && k < i; ++k) spaces = points[l][k] == " ";
      if (spaces) {
        for (std::size_t k = last->second + 1; k < i; ++k) out += points[l][k];
      } else {
        out += kEllipsis;
      }
    }
    out += points[l][i];
    last = std::pair{l, i};
  }
  return out;
}

// How far apart two colours' channels are at most, by rounding, to count as one.
constexpr int kSameColour = 3;

bool excepted(std::span<const ContrastException> exceptions, Color text, Color beneath) {
  return std::any_of(exceptions.begin(), exceptions.end(),
                     [&](const ContrastException& e) { return excepts(e, text, beneath); });
}

}  // namespace

std::vector<std::string> textsNotDrawnWhole(const std::vector<TextRun>& runs) {
  std::vector<std::string> found;
  for (const TextRun& run : runs) {
    std::vector<const TextInk*> missing;
    for (const TextInk& ink : run.ink) {
      // The pixel as this ink alone would leave it, with the source scaled by how much of the
      // pixel the glyph covers.
      const std::uint32_t expected = raster::srcOver(ink.beneath, raster::scalePixel(ink.source, ink.coverage));
      const int change = difference(expected, ink.beneath);
      if (change < kMeasurable) continue;
      // Missing means less than half of the expected change arrived. With a change of 100, a shown
      // difference of 49 is missing and 50 is not.
      if (difference(ink.shown, ink.beneath) * 2 < change) missing.push_back(&ink);
    }
    if (int(missing.size()) < kMissingPixels) continue;
    const std::string cut = codePointsAt(run, missing);
    // Right and bottom lie one past the last pixel, so a single pixel gives a box of width and
    // height 1.
    int left = missing.front()->x, top = missing.front()->y, right = left + 1, bottom = top + 1;
    for (const TextInk* ink : missing) {
      left = std::min(left, ink->x);
      top = std::min(top, ink->y);
      right = std::max(right, ink->x + 1);
      bottom = std::max(bottom, ink->y + 1);
    }
    const double s = run.deviceScale;
    found.push_back(describeRun(run) + " is cut where no clip is declared: ink is missing from \"" + cut + "\" (" +
                    std::to_string(missing.size()) + " pixels within " +
                    describeBox({left / s, top / s, (right - left) / s, (bottom - top) / s}) + ")");
  }
  return found;
}

bool excepts(const ContrastException& exception, Color text, Color beneath) {
  // The text colour must match exactly, alpha included, while the colour beneath may be off by
  // kSameColour in each channel.
  if (exception.text != text) return false;
  auto near = [](Color a, Color b) {
    return std::abs(a.red() - b.red()) <= kSameColour && std::abs(a.green() - b.green()) <= kSameColour &&
           std::abs(a.blue() - b.blue()) <= kSameColour;
  };
  const std::vector<Color>& colours = exception.beneath;
  for (std::size_t i = 0; i < colours.size(); ++i) {
    if (near(colours[i], beneath)) return true;
    if (!exception.blends || i + 1 == colours.size()) continue;
    // The blend of the two neighbours nearest to `beneath`.
    const Color a = colours[i], b = colours[i + 1];
    const double d[3] = {double(b.red() - a.red()), double(b.green() - a.green()), double(b.blue() - a.blue())};
    const double p[3] = {double(beneath.red() - a.red()), double(beneath.green() - a.green()),
                         double(beneath.blue() - a.blue())};
    const double length = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    // Two equal neighbours have no line between them, and dividing by this length would fail.
    // Their colour was already compared above.
    if (length <= 0) continue;
    // Projects beneath onto the line from a to b, with t held between the two ends. From (0, 0, 0)
    // to (200, 0, 0), a beneath of (100, 2, 0) gives t = 20000 / 40000 = 0.5 and the blend (100,
    // 0, 0), which is near enough.
    const double t = std::clamp((p[0] * d[0] + p[1] * d[1] + p[2] * d[2]) / length, 0.0, 1.0);
    if (near(Color::lerp(a, b, t), beneath)) return true;
  }
  return false;
}

double requiredContrast(const TextStyle& style) {
  const bool large = style.fontSize >= 18 || (style.fontSize >= 14 && style.fontWeight >= 700);
  return large ? 3 : 4.5;
}

std::vector<std::string> textsWithLowContrast(const std::vector<TextRun>& runs,
                                              std::span<const ContrastException> exceptions,
                                              std::span<const Rect> inactive) {
  std::vector<std::string> found;
  for (const TextRun& run : runs) {
    const Offset middle = run.linesBox.center();
    // The middle of the text decides, so a text that merely reaches into an inactive area is still
    // checked.
    if (std::any_of(inactive.begin(), inactive.end(), [&](const Rect& r) { return r.contains(middle); })) continue;
    const double bound = requiredContrast(run.layout.style);
    int counted = 0;
    std::map<std::uint32_t, int> faint;  // beneath colour: pixels
    std::map<std::pair<std::uint32_t, std::uint32_t>, bool> readable;  // (beneath, source): reaches the bound
    for (const TextInk& ink : run.ink) {
      if (ink.colourGlyph) continue;
      ++counted;
      const Color under = seen(ink.beneath);
      // The contrast is worked out once per pair of colours, as a run repeats the same few pairs
      // over many pixels.
      auto [at, fresh] = readable.try_emplace({under.argb, ink.source}, false);
      if (fresh) {
        // Coverage is left out here, unlike in the check for missing ink: the thin edge pixels of
        // a glyph are judged by its full colour.
        const Color text = seen(raster::srcOver(ink.beneath, ink.source));
        at->second = contrastRatio(text, under) >= bound || excepted(exceptions, run.layout.style.color, under);
      }
      if (!at->second) ++faint[under.argb];
    }
    int faintPixels = 0, mostPixels = 0;
    std::uint32_t most = 0;
    for (const auto& [colour, pixels] : faint) {
      faintPixels += pixels;
      if (pixels > mostPixels) {
        mostPixels = pixels;
        most = colour;
      }
    }
    // Of 100 counted pixels, 9 faint ones pass and 10 make a finding. A run with colour glyphs
    // alone has none counted and stops here, before the division below.
    if (counted == 0 || faintPixels < kFaintShare * counted) continue;
    const Color under(most);
    // The finding quotes one ratio, for the colour under most of the faint pixels, from the
    // style's colour at the run's opacity. The percentage covers the faint pixels on all colours.
    const Color text = seen(raster::srcOver(most, raster::scalePixel(raster::premultiplied(run.layout.style.color),
                                                                      raster::coverageByte(run.opacity))));
    char size[32];
    std::snprintf(size, sizeof size, "%g px%s", run.layout.style.fontSize, run.layout.style.fontWeight >= 700 ? " bold" : "");
    found.push_back(describeRun(run) + " (" + size + ", " + hex(run.layout.style.color) + ") is " +
                    ratio(contrastRatio(text, under)) + " on " + hex(under) + " (" +
                    std::to_string(faintPixels * 100 / counted) + "% of its ink); it needs " + ratio(bound));
  }
  return found;
}

}  // namespace toolkit
