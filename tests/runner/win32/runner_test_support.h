// Starting the real Quorvel.exe under Wine and waiting on it from outside, as a user would.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "base/win32/spawn.h"
#include "base/win32/wide_text.h"
#include "runner/runner_policy.h"

namespace quorvel::testing {

inline std::wstring WindowsPath(const std::string& unix_path) {
  std::wstring out = L"Z:";
  for (char c : unix_path) out.push_back(c == '/' ? L'\\' : static_cast<wchar_t>(c));
  return out;
}

// A started program; one still running when the test ends is ended and waited for: nothing a
// test starts outlives it.
struct Process {
  HANDLE handle = nullptr;
  Process() = default;
  Process(Process&& other) noexcept : handle(other.handle) { other.handle = nullptr; }
  Process& operator=(Process&& other) noexcept {
    if (this != &other) {
      End();
      handle = other.handle;
      other.handle = nullptr;
    }
    return *this;
  }
  ~Process() { End(); }
  void End() {
    if (handle == nullptr) return;
    TerminateProcess(handle, 99);
    WaitForSingleObject(handle, 30000);
    CloseHandle(handle);
    handle = nullptr;
  }
  DWORD WaitExitCode(DWORD ms) const {
    if (WaitForSingleObject(handle, ms) != WAIT_OBJECT_0) return STILL_ACTIVE;
    DWORD code = 0;
    GetExitCodeProcess(handle, &code);
    return code;
  }
  bool Running() const { return WaitForSingleObject(handle, 0) == WAIT_TIMEOUT; }
};

inline Process Start(const std::wstring& exe, const std::wstring& arguments = L"") {
  const std::wstring command = L"\"" + exe + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
  Process process;
  if (auto child = quorvel::Spawn({.program = quorvel::Utf8FromWide(exe), .command_line = quorvel::Utf8FromWide(command)})) {
    process.handle = child->process.release();
  }
  return process;
}

inline bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return condition();
}

inline HWND MainWindow() { return FindWindowW(kMainWindowClassName, nullptr); }

// Bounds wide enough for a loaded machine: the runner's own shutdown may take a good part of a
// minute when the application's teardown is slow.
constexpr auto kLimit = std::chrono::seconds(60);
constexpr DWORD kExitLimitMs = 60000;

// Sends a message to the runner's window; a runner that stops answering fails the test
// instead of hanging it.
inline LRESULT SendToRunner(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  DWORD_PTR result = 0;
  EXPECT_NE(SendMessageTimeoutW(window, message, wparam, lparam, SMTO_NORMAL, 30000, &result), 0)
      << "the runner did not answer message " << message;
  return LRESULT(result);
}

// The whole text of a file that others may be writing ("" when missing).
inline std::string ReadShared(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace quorvel::testing
