/*
 * Maps plain numbers and flags to sizes and small enums that the window code acts on. The
 * functions keep no state, so they can be called in any order, and the caller passes in what it
 * knows, such as whether it is quitting.
 */
#include "runner/runner_policy.h"

#include <algorithm>

namespace quorvel {
namespace {

constexpr double kReferenceDpi = 96.0;
// Win32 message numbers, written out because windows.h is not included here; they must stay equal
// to the system's values.
constexpr unsigned kLeftButtonUp = 0x202;
constexpr unsigned kLeftButtonDoubleClick = 0x203;
constexpr unsigned kRightButtonUp = 0x205;
constexpr unsigned kContextMenu = 0x7B;

int Scale(int value, double factor) { return static_cast<int>(value * factor); }

}  // namespace

bool HasAutostartArgument(const std::vector<std::string>& arguments) {
  return std::find(arguments.begin(), arguments.end(), kAutostartArgument) != arguments.end();
}

PixelRect ScaleWindowRect(int x, int y, int width, int height, unsigned dpi) {
  // The reference is a double, so 120 DPI gives 1.25 and a width of 450 becomes 562.5, cut to 562.
  // Integer division would give 1.
  const double factor = dpi / kReferenceDpi;
  return {Scale(x, factor), Scale(y, factor), Scale(width, factor), Scale(height, factor)};
}

TrackingSizes ComputeTrackingSizes(int dpi_x, int dpi_y) {
  const double fx = dpi_x > 0 ? dpi_x / kReferenceDpi : 1.0;
  const double fy = dpi_y > 0 ? dpi_y / kReferenceDpi : 1.0;
  return {{Scale(kWindowWidth, fx), Scale(kWindowHeight, fy)},
          {Scale(kMaxTrackWidth, fx), Scale(kMaxTrackHeight, fy)}};
}

std::optional<bool> DarkTitleBarFromThemeValue(std::optional<uint32_t> apps_use_light_theme) {
  if (!apps_use_light_theme) return std::nullopt;
  // Zero means dark and any other value light; an absent value has already been answered as no
  // decision.
  return *apps_use_light_theme == 0;
}

CloseAction DecideClose(bool quitting) { return quitting ? CloseAction::kDestroy : CloseAction::kHideToTray; }

CommandAction DecideCommand(unsigned command_id) {
  if (command_id == kCommandOpen) return CommandAction::kShowMainWindow;
  if (command_id == kCommandExit) return CommandAction::kQuit;
  return CommandAction::kNotOurs;
}

TrayAction DecideTrayMouse(unsigned mouse_message) {
  switch (mouse_message) {
    case kLeftButtonUp:
    case kLeftButtonDoubleClick:
      return TrayAction::kShowMainWindow;
    case kRightButtonUp:
    case kContextMenu:
      return TrayAction::kShowMenu;
    default:
      return TrayAction::kNothing;
  }
}

}  // namespace quorvel
