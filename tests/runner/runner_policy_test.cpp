/*
 * Checks the runner's decision functions by value: each test hands plain inputs to a policy
 * function and compares the returned flag, size or action. No window, process or message loop
 * takes part. Most tests walk a table of cases and add the failing input to the message.
 */
#include "runner/runner_policy.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(RunnerPolicy, AutostartOnlyForTheExactArgument) {
  struct Case {
    std::vector<std::string> args;
    bool hidden;
  };
  // The match is on a whole argument, in exact case, at any position; a value, a space or a
  // missing dash spoils it.
  const std::vector<Case> cases = {
      {{}, false},
      {{"--autostart"}, true},
      {{"--verbose", "--autostart", "x"}, true},
      {{"--AUTOSTART"}, false},
      {{"--autostart=1"}, false},
      {{"-autostart"}, false},
      {{"--autostart "}, false},
      {{" --autostart"}, false},
      {{"", "--autostart"}, true},
  };
  for (const auto& c : cases) {
    std::string joined;
    // Brackets make empty arguments and stray spaces visible: the last case prints as
    // [][--autostart].
    for (const auto& a : c.args) joined += "[" + a + "]";
    EXPECT_EQ(HasAutostartArgument(c.args), c.hidden) << joined;
  }
}

TEST(RunnerPolicy, WindowGeometryFollowsTheDpi) {
  struct Case {
    unsigned dpi;
    PixelRect window;
    TrackingSizes tracking;
  };
  // The factor is dpi / 96 and a half goes down: at 120 it is 1.25, so 450 becomes 562.5 and then
  // 562, and the origin 10 becomes 12.
  const std::vector<Case> cases = {
      {96, {10, 10, 450, 700}, {{450, 700}, {800, 800}}},
      {120, {12, 12, 562, 875}, {{562, 875}, {1000, 1000}}},
      {144, {15, 15, 675, 1050}, {{675, 1050}, {1200, 1200}}},
      {192, {20, 20, 900, 1400}, {{900, 1400}, {1600, 1600}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ScaleWindowRect(kWindowOriginX, kWindowOriginY, kWindowWidth, kWindowHeight, c.dpi), c.window)
        << c.dpi;
    EXPECT_EQ(ComputeTrackingSizes(static_cast<int>(c.dpi), static_cast<int>(c.dpi)), c.tracking) << c.dpi;
  }
  // No device context: both factors are 1; axes scale apart.
  EXPECT_EQ(ComputeTrackingSizes(0, 0), (TrackingSizes{{450, 700}, {800, 800}}));
  EXPECT_EQ(ComputeTrackingSizes(144, 96), (TrackingSizes{{675, 700}, {1200, 800}}));
}

TEST(RunnerPolicy, CloseCommandsAndTrayClicks) {
  EXPECT_EQ(DecideClose(false), CloseAction::kHideToTray);
  EXPECT_EQ(DecideClose(true), CloseAction::kDestroy);

  // Literal ids pin the numbers themselves; 0x5003, just past the last known command, must be left
  // alone.
  EXPECT_EQ(DecideCommand(0x5001), CommandAction::kShowMainWindow);
  EXPECT_EQ(DecideCommand(0x5002), CommandAction::kQuit);
  EXPECT_EQ(DecideCommand(0x5003), CommandAction::kNotOurs);
  EXPECT_EQ(DecideCommand(0), CommandAction::kNotOurs);

  struct Case {
    unsigned message;
    TrayAction action;
  };
  const std::vector<Case> tray = {
      {0x202, TrayAction::kShowMainWindow}, {0x203, TrayAction::kShowMainWindow},
      {0x205, TrayAction::kShowMenu},       {0x7B, TrayAction::kShowMenu},
      {0x200, TrayAction::kNothing},        {0x201, TrayAction::kNothing},
      {0x204, TrayAction::kNothing},
  };
  for (const auto& c : tray) EXPECT_EQ(DecideTrayMouse(c.message), c.action) << std::hex << c.message;
}

TEST(RunnerPolicy, ThemeValueChoosesTheTitleBar) {
  // An absent value stays undecided instead of counting as light; of the numbers tried, 0 alone
  // means dark.
  EXPECT_EQ(DarkTitleBarFromThemeValue(std::nullopt), std::nullopt);
  EXPECT_EQ(DarkTitleBarFromThemeValue(0u), true);
  EXPECT_EQ(DarkTitleBarFromThemeValue(1u), false);
  EXPECT_EQ(DarkTitleBarFromThemeValue(7u), false);
}

}  // namespace
}  // namespace quorvel
