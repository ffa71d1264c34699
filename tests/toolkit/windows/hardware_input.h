// Input as the keyboard and mouse give it: the messages land in the thread's input queue (not its
// posted queue, as PostMessageW's do), so Windows hands them out after posted messages and before
// paint and timers. Under Wine they go straight to the given window, the way Wine's display
// driver hands on what X reports, so tests running beside each other cannot take them.
#pragma once

#include <windows.h>

#include <string>

namespace toolkit::windows::testing_input {

// A left click at a point of the window's client area (physical pixels).
bool Click(HWND window, POINT client_point);
// Wheel notches (negative: toward the user) with the pointer at a point of the client area.
bool Wheel(HWND window, POINT client_point, int notches);
// The text typed, one key per UTF-16 unit, to the thread's keyboard focus.
bool Type(HWND window, const std::wstring& text);

}  // namespace toolkit::windows::testing_input
