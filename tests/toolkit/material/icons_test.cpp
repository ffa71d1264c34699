/*
 * Paints the listed icons one by one onto a recording canvas and compares the records, so that two
 * icons sharing a code, a name or a drawing are caught, as is one that leaves its square.
 * TracingCanvas turns a drawing into a string, which makes drawings easy to compare as map keys. A
 * second test looks at the order and colours of the recorded calls for a colour that is partly
 * transparent.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

#include "toolkit/material/icons.h"
#include "toolkit/testing/recording_canvas.h"

namespace toolkit {
namespace {

// Kept by hand: an icon added to the set is checked only once it is listed here. The entries are
// pointers, so each must name an object that outlives the tests.
const std::initializer_list<const IconData*> kWholeSet = {
    &Icons::sun, &Icons::moon, &Icons::refresh, &Icons::sort, &Icons::cloudOff, &Icons::add, &Icons::sync,
    &Icons::check, &Icons::error, &Icons::star, &Icons::starBorder, &Icons::info, &Icons::copy, &Icons::deleteIcon,
    &Icons::chevronRight, &Icons::chevronLeft, &Icons::shield, &Icons::person, &Icons::settings, &Icons::home,
    &Icons::close, &Icons::search, &Icons::arrowBack, &Icons::menu, &Icons::edit, &Icons::warning, &Icons::language,
    &Icons::link, &Icons::send, &Icons::power, &Icons::list, &Icons::expandMore, &Icons::expandLess, &Icons::apps,
    &Icons::calendar, &Icons::checkCircle, &Icons::checkCircleOutline, &Icons::clock, &Icons::copyAll,
    &Icons::dataUsage, &Icons::deleteSweep, &Icons::hourglassEmpty, &Icons::flag, &Icons::folder, &Icons::globe,
    &Icons::bolt, &Icons::money, &Icons::networkPort, &Icons::palette, &Icons::paste, &Icons::phone, &Icons::speed,
    &Icons::premium, &Icons::privacy, &Icons::server, &Icons::logout, &Icons::login, &Icons::support,
    &Icons::supportAgent, &Icons::tune, &Icons::verified, &Icons::wallet, &Icons::radioUnchecked, &Icons::chatBubble,
    &Icons::personAdd, &Icons::newspaper, &Icons::article, &Icons::feed, &Icons::fingerprint, &Icons::devices,
    &Icons::autoDetect, &Icons::volumeOff, &Icons::cloud, &Icons::key, &Icons::telegram, &Icons::code, &Icons::swapVert,
    &Icons::eventAvailable, &Icons::eventBusy, &Icons::networkPing, &Icons::personOutline, &Icons::computer,
    &Icons::smartphone, &Icons::tablet};

// Records besides each call's bounds the points of lines and paths, so mirrored glyphs tell apart.
class TracingCanvas : public RecordingCanvas {
 public:
  // Bounds alone cannot tell the two diagonals of a square apart: (0,0) to (10,10) and (0,10) to
  // (10,0) have the same box. The call is still passed on, so that ops() stays complete.
  void drawLine(Offset from, Offset to, const Paint& paint) override {
    trace_ << "line " << from.dx << ',' << from.dy << ' ' << to.dx << ',' << to.dy << ';';
    RecordingCanvas::drawLine(from, to, paint);
  }
  // Writes each command's verb and its numbers, so paths with equal bounds but different shapes
  // give different strings.
  void drawPath(const Path& path, const Paint& paint) override {
    trace_ << "path";
    for (const auto& command : path.commands()) {
      trace_ << ' ' << int(command.verb);
      for (double arg : command.args) trace_ << ',' << arg;
    }
    trace_ << ';';
    RecordingCanvas::drawPath(path, paint);
  }
  // What was drawn: each call's kind, fill or stroke, bounds and points.
  std::string drawing() const {
    // The calls come first and the points after them, each part in drawing order. Colour is left
    // out, as it says nothing about the shape.
    std::ostringstream out;
    for (const auto& op : ops())
      out << int(op.kind) << '/' << int(op.paint.style) << '@' << op.bounds.left << ',' << op.bounds.top << ','
          << op.bounds.width << ',' << op.bounds.height << ';';
    return out.str() + trace_.str();
  }

 private:
  std::ostringstream trace_;
};

TEST(VectorIcons, EveryIconOfTheSetDrawsItsOwnGlyphInsideItsSquare) {
  std::map<std::string, std::string> glyphOwner;
  std::set<std::uint32_t> codes;
  std::set<std::string> names;
  for (const IconData* icon : kWholeSet) {
    // insert() reports false in its second member when the value was there already.
    EXPECT_TRUE(codes.insert(icon->codePoint).second) << icon->name << " reuses a code";
    EXPECT_TRUE(names.insert(icon->name).second) << icon->name << " reuses a name";
    // A new canvas for each icon, or the drawings would add up and no two could ever be equal.
    TracingCanvas canvas;
    EXPECT_TRUE(paintVectorIcon(canvas, *icon, 20, Color(0xFF112233))) << icon->name;
    // An icon that draws nothing would pass the bounds check below without a single comparison, so
    // the test stops here.
    ASSERT_FALSE(canvas.ops().empty()) << icon->name;
    for (const auto& op : canvas.ops()) {
      // Calls without an extent have no area to place and are not held to the square.
      if (op.bounds.width == 0 && op.bounds.height == 0) continue;
      // The icon is painted at size 20, and one pixel over is allowed on each side, hence -1 to
      // 21.
      EXPECT_TRUE(op.bounds.left >= -1 && op.bounds.top >= -1 && op.bounds.right() <= 21 && op.bounds.bottom() <= 21)
          << icon->name << " draws outside its square";
    }
    // On a clash emplace() leaves the first entry in place and returns it, so the message can name
    // both icons.
    auto [owner, fresh] = glyphOwner.emplace(canvas.drawing(), icon->name);
    EXPECT_TRUE(fresh) << icon->name << " draws the same as " << owner->second;
  }
  RecordingCanvas canvas;
  // An unknown glyph name is reported by the return value, which lets a caller draw the icon in
  // another way.
  EXPECT_FALSE(paintVectorIcon(canvas, IconData{1, "x", "no_such"}, 20, Color()));
}

TEST(VectorIcons, ASeeThroughColourIsLaidOverTheWholeGlyphSoCrossingStrokesShowNoSeams) {
  RecordingCanvas canvas;
  // Needs a glyph with several strokes: if each were painted at 0.6, the places where they cross
  // would come out darker.
  ASSERT_TRUE(paintVectorIcon(canvas, Icons::cloudOff, 24, Color(0xFF112233).withOpacity(0.6)));
  // The layer itself and at least two more calls; with fewer there would be no strokes to cross.
  ASSERT_GE(canvas.ops().size(), 3u);
  EXPECT_EQ(canvas.ops().front().kind, CanvasOpKind::saveLayer);
  EXPECT_NEAR(canvas.ops().front().opacity, 0.6, 0.01);
  // Starts after the layer, the one call that carries the opacity.
  for (std::size_t i = 1; i < canvas.ops().size(); ++i)
    EXPECT_EQ(canvas.ops()[i].paint.color, Color(0xFF112233)) << "each stroke opaque inside the layer";

  // The same icon in a full colour: overlapping strokes cannot show, so the cost of a layer is
  // saved.
  RecordingCanvas opaque;
  ASSERT_TRUE(paintVectorIcon(opaque, Icons::cloudOff, 24, Color(0xFF112233)));
  EXPECT_TRUE(opaque.opsOf(CanvasOpKind::saveLayer).empty()) << "no layer needed";
}

}  // namespace
}  // namespace toolkit
