/*
 * Opens a modal bottom sheet in a simulated 400 by 800 window and measures how high it stands. The
 * page is a button whose tap shows the sheet; the test pumps that page, taps, and measures only
 * after the animation has settled.
 */
#include <gtest/gtest.h>

#include "toolkit/material/buttons.h"
#include "toolkit/material/dialogs.h"
#include "toolkit/material/material_app.h"
#include "toolkit/testing/widget_tester.h"
#include "toolkit/widgets/scroll.h"

namespace toolkit {
namespace {

// A sheet whose scrolling content may stand up to 70% of the window high.
WidgetRef opener(double contentHeight) {
  return Builder([contentHeight](BuildContext& context) -> WidgetRef {
    // The tap comes after this builder has returned, so the callback keeps the context's address
    // and needs the context to outlive the build.
    BuildContext* page = &context;
    return Center(TextButton({.onPressed =
                                  [page, contentHeight] {
                                    const double most = MediaQuery::of(*page).size.height * 0.7;
                                    unawaited(showModalBottomSheet(*page, [most, contentHeight](BuildContext&) -> WidgetRef {
                                      return ConstrainedBox(
                                          BoxConstraints{0, kInfinity, 0, most},
                                          SingleChildScrollView(SizedBox({.height = contentHeight, .child = Text("rows")}),
                                                                {.key = Key("sheet-scroll")}));
                                    }));
                                  },
                              .child = Text("Open")}));
  });
}

TEST(BottomSheet, AShortScrollingSheetIsAsTallAsItsContentAndALongOneStopsAtItsMost) {
  // The limit is 800 * 0.7 = 560, so content of 120 keeps its height while content of 2000 is cut
  // to 560 and scrolls.
  for (const auto& [content, expected] : {std::pair{120.0, 120.0}, std::pair{2000.0, 560.0}}) {
    SCOPED_TRACE(content);
    WidgetTester tester({400, 800});
    tester.pumpWidget(MaterialApp({.home = [content](BuildContext&) { return opener(content); }}));
    tester.tap(find::text("Open"));
    tester.pumpAndSettle();
    EXPECT_DOUBLE_EQ(tester.sizeOf(find::byKey(Key("sheet-scroll"))).height, expected);
    const Rect sheet = tester.rectOf(find::byKey(Key("bottom-sheet")));
    EXPECT_DOUBLE_EQ(sheet.bottom(), 800) << "the sheet stands on the window's bottom edge";
    // The 60 is slack for what the sheet adds around its content; the short case must stay under
    // 180, so a sheet stretched to 560 fails.
    EXPECT_LT(sheet.height, expected + 60) << "no empty room above the content";
  }
}

}  // namespace
}  // namespace toolkit
