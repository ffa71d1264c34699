/*
 * Follows one size listener through its first layout, an unchanged frame, a resized surface and
 * its removal, checking the collected reports after each step.
 */
#include "toolkit/widgets/size_changed.h"

#include <gtest/gtest.h>

#include <vector>

#include "toolkit/testing/widget_tester.h"

namespace toolkit {
namespace {

TEST(SizeChangedListener, ReportsTheFirstSizeAndEveryChangeAfterTheFrameEvenWithoutARebuild) {
  // Declared before the tester, so the vector the callback writes to outlives the widget tree that
  // holds the callback.
  std::vector<Size> reports;
  WidgetTester tester({300, 100});
  tester.pumpWidget(Align(Alignment::topLeft(),
                          SizeChangedListener([&reports](Size s) { reports.push_back(s); },
                                              SizedBox({kInfinity, 20.0, Text("label")})),
                          std::nullopt, std::nullopt));
  // The box takes the whole width the surface allows.
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports.back().height, 20);

  tester.pump();
  EXPECT_EQ(reports.size(), 1u) << "an unchanged size is not reported again";

  // No new widget is pumped here: the infinite width resolves to 300 and then to 200 through
  // layout alone.
  tester.setSurfaceSize({200, 100});
  tester.pump();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports.front().width, 300);
  EXPECT_EQ(reports.back().width, 200);

  tester.pumpWidget(SizedBox::shrink());
  tester.pump();
  EXPECT_EQ(reports.size(), 2u);
}

}  // namespace
}  // namespace toolkit
