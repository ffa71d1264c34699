// What the application's view side meets of the engine's C interface (toolkit/windows/app_api.h):
// the events of the view window and the host's functions. Plain C types, no window system.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Kinds of QuorvelViewEvent. Positions and sizes are physical pixels of the view window.
inline constexpr int32_t kQuorvelViewAttach = 1;       // window, width, height, dpi
inline constexpr int32_t kQuorvelViewResize = 2;       // width, height
inline constexpr int32_t kQuorvelViewDpiChange = 3;    // dpi
inline constexpr int32_t kQuorvelViewPointerDown = 4;  // x, y, button, modifiers
inline constexpr int32_t kQuorvelViewPointerUp = 5;    // x, y, button, modifiers
inline constexpr int32_t kQuorvelViewPointerMove = 6;  // x, y, buttons (a mask of the held ones), modifiers
inline constexpr int32_t kQuorvelViewPointerLeave = 7;
inline constexpr int32_t kQuorvelViewWheel = 8;      // x, y, wheel_delta, horizontal, modifiers
inline constexpr int32_t kQuorvelViewKeyDown = 9;    // key, modifiers, repeat
inline constexpr int32_t kQuorvelViewKeyUp = 10;     // key, modifiers
inline constexpr int32_t kQuorvelViewText = 11;      // text, text_size: committed UTF-8 text
inline constexpr int32_t kQuorvelViewFocusIn = 12;
inline constexpr int32_t kQuorvelViewFocusOut = 13;
inline constexpr int32_t kQuorvelViewPaint = 14;     // the window's content must be drawn again
inline constexpr int32_t kQuorvelViewDetach = 15;    // the window is about to go; draw no more
inline constexpr int32_t kQuorvelViewVisibility = 16;  // visible: 0 while nobody can see the window
                                                       // (hidden, minimised, covered), 1 again after

// Mouse buttons (button, and bits of buttons).
inline constexpr int32_t kQuorvelButtonLeft = 1;
inline constexpr int32_t kQuorvelButtonRight = 2;
inline constexpr int32_t kQuorvelButtonMiddle = 4;

// Modifier bits.
inline constexpr int32_t kQuorvelModifierShift = 1;
inline constexpr int32_t kQuorvelModifierControl = 2;
inline constexpr int32_t kQuorvelModifierAlt = 4;

// One step of a mouse wheel in wheel_delta.
inline constexpr int32_t kQuorvelWheelStep = 120;

extern "C" {

// Receives the one answer to a message. No bytes (size 0) means no handler took it.
typedef void (*QuorvelReplyFn)(void* reply_context, const uint8_t* bytes, size_t size);

// What the engine offers the application; valid from quorvel_app_start until quorvel_app_stop returns.
struct QuorvelHostApi {
  void* host;
  // Sends bytes on a named channel to the platform side; reply (may be null) gets the answer once,
  // on the platform thread. May be called from any thread.
  void (*send)(void* host, const char* channel, const uint8_t* bytes, size_t size, QuorvelReplyFn reply,
               void* reply_context);
  // The application asks the engine to end the program with exit_code.
  void (*request_exit)(void* host, int exit_code);
  // The application asks the engine to close its window for good (no hiding to the tray).
  void (*request_close)(void* host);
  // The application has drawn a frame into the view window.
  void (*frame_drawn)(void* host);
};

// An event of the view window; fields not named for the kind are zero.
struct QuorvelViewEvent {
  int32_t kind;
  void* window;  // attach: the view's HWND
  int32_t width;
  int32_t height;
  int32_t dpi;  // 96 is 100 %
  int32_t x;
  int32_t y;
  int32_t button;
  int32_t buttons;
  int32_t wheel_delta;  // positive: away from the user (up) or to the right
  int32_t horizontal;
  int32_t key;  // Windows virtual-key code
  int32_t modifiers;
  int32_t repeat;  // key down: 1 when the key is held and repeats
  const char* text;
  size_t text_size;
  int32_t visible;
};

}  // extern "C"
