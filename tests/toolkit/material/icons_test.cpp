#include <gtest/gtest.h>

#include "toolkit/material/icons.h"
#include "toolkit/testing/recording_canvas.h"

namespace toolkit {
namespace {

TEST(VectorIcons, EveryIconOfTheSetDrawsSomething) {
  for (const IconData* icon : {&Icons::sun, &Icons::moon, &Icons::refresh, &Icons::sort, &Icons::cloudOff, &Icons::add,
                               &Icons::sync, &Icons::check, &Icons::error, &Icons::star, &Icons::starBorder, &Icons::info,
                               &Icons::copy, &Icons::deleteIcon, &Icons::chevronRight, &Icons::chevronLeft, &Icons::shield,
                               &Icons::person, &Icons::settings, &Icons::home, &Icons::close, &Icons::search,
                               &Icons::arrowBack, &Icons::menu, &Icons::edit, &Icons::warning, &Icons::language,
                               &Icons::link, &Icons::send, &Icons::power, &Icons::list, &Icons::expandMore,
                               &Icons::expandLess}) {
    RecordingCanvas canvas;
    EXPECT_TRUE(paintVectorIcon(canvas, *icon, 20, Color(0xFF112233))) << icon->name;
    ASSERT_FALSE(canvas.ops().empty()) << icon->name;
    for (const auto& op : canvas.ops()) {
      if (op.bounds.width == 0 && op.bounds.height == 0) continue;
      EXPECT_TRUE(op.bounds.left >= -1 && op.bounds.top >= -1 && op.bounds.right() <= 21 && op.bounds.bottom() <= 21)
          << icon->name << " draws outside its square";
    }
  }
  RecordingCanvas canvas;
  EXPECT_FALSE(paintVectorIcon(canvas, IconData{1, "x", "no_such"}, 20, Color()));
}

}  // namespace
}  // namespace toolkit
