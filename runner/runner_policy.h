// The runner's decisions that need no window: argument scan, DPI arithmetic, the close and tray
// message policy and the title-bar theme. Win32 code in runner/win32 applies them.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {

inline constexpr char kAutostartArgument[] = "--autostart";
inline constexpr wchar_t kMainWindowClassName[] = L"QUORVEL_MAIN_WINDOW";
inline constexpr wchar_t kSingleInstanceMutexName[] = L"Global\\Quorvel_SingleInstance_Mutex";
inline constexpr wchar_t kWindowTitle[] = L"Quorvel";
inline constexpr wchar_t kTrayTip[] = L"Quorvel";
inline constexpr char kOwnPluginName[] = "XrayClientPlugin";

inline constexpr int kWindowOriginX = 10;
inline constexpr int kWindowOriginY = 10;
inline constexpr int kWindowWidth = 450;
inline constexpr int kWindowHeight = 700;
inline constexpr int kMaxTrackWidth = 800;
inline constexpr int kMaxTrackHeight = 800;
inline constexpr int kIconResourceId = 101;
inline constexpr unsigned kTrayIconId = 1;
inline constexpr unsigned kTrayCallbackMessage = 0x8001;  // WM_APP + 1
inline constexpr unsigned kCommandOpen = 0x5001;
inline constexpr unsigned kCommandExit = 0x5002;
// How long a close for good waits for the application to disconnect and wind down.
inline constexpr std::chrono::milliseconds kApplicationShutdownBound{10000};

// True when one argument is exactly "--autostart" (case-sensitive, no prefix or suffix).
bool HasAutostartArgument(const std::vector<std::string>& arguments);

struct PixelRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const PixelRect&) const = default;
};

struct PixelSize {
  int width = 0;
  int height = 0;
  bool operator==(const PixelSize&) const = default;
};

// Logical (96 DPI) origin and size scaled by dpi / 96, each truncated toward zero.
PixelRect ScaleWindowRect(int x, int y, int width, int height, unsigned dpi);

struct TrackingSizes {
  PixelSize minimum;
  PixelSize maximum;
  bool operator==(const TrackingSizes&) const = default;
};

// Minimum 450 x 700 and maximum 800 x 800 scaled by the device's DPI per axis; a missing device
// context (dpi 0) counts as 96.
TrackingSizes ComputeTrackingSizes(int dpi_x, int dpi_y);

// "AppsUseLightTheme" value to the dark title-bar attribute; no value: leave the title bar alone.
std::optional<bool> DarkTitleBarFromThemeValue(std::optional<uint32_t> apps_use_light_theme);

enum class CloseAction { kHideToTray, kDestroy };
CloseAction DecideClose(bool quitting);

enum class CommandAction { kShowMainWindow, kQuit, kNotOurs };
CommandAction DecideCommand(unsigned command_id);

enum class TrayAction { kShowMainWindow, kShowMenu, kNothing };
// The tray callback's lparam holds the mouse message itself.
TrayAction DecideTrayMouse(unsigned mouse_message);

}  // namespace quorvel
