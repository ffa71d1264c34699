// The process walk, image paths and icons on the real system.
#include <windows.h>
#include <objidl.h>

#include <gdiplus.h>
#include <gtest/gtest.h>

#include "base/ascii.h"
#include "base/win32/wide_text.h"
#include "plugin/process_list.h"
#include "plugin/xray_client_plugin.h"
#include "plugin/xray_client_plugin_probe.h"

namespace quorvel {
namespace {

// Takes what follows the last separator, so "C:\\t\\tests.exe" gives "tests.exe". Without a
// separator npos + 1 wraps to 0 and the whole text is kept.
std::string OwnName() {
  wchar_t buffer[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, buffer, MAX_PATH);
  std::wstring path(buffer);
  return Utf8FromUtf16(path.substr(path.find_last_of(L"\\/") + 1).c_str());
}

// Expects the standard alphabet without line breaks and stops at the first padding sign.
std::vector<uint8_t> DecodeBase64(const std::string& text) {
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::vector<uint8_t> out;
  uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    if (c == '=') break;
    bits = (bits << 6) | static_cast<uint32_t>(alphabet.find(c));
    count += 6;
    // Each character adds six bits, and the oldest eight leave as soon as that many wait. A PNG
    // begins with "iV", values 34 and 21: together they make 2197 with 12 bits waiting, and 2197
    // >> 4 is 137, the signature's first byte 0x89. The cast drops bits that were already given
    // out.
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<uint8_t>(bits >> count));
    }
  }
  return out;
}

// A width of zero means the picture could not be decoded. Partly transparent pixels appear in
// neither count.
struct DecodedImage {
  UINT width = 0;
  UINT height = 0;
  int transparent = 0;
  int opaque = 0;
};

// Decodes a PNG with GDI+ and counts its fully transparent and fully opaque pixels.
DecodedImage DecodePng(const std::vector<uint8_t>& png) {
  ULONG_PTR token = 0;
  Gdiplus::GdiplusStartupInput input;
  EXPECT_EQ(Gdiplus::GdiplusStartup(&token, &input, nullptr), Gdiplus::Ok);
  DecodedImage image;
  IStream* stream = nullptr;
  // TRUE lets the stream own its memory, which goes with the last Release.
  EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
  ULONG written = 0;
  stream->Write(png.data(), static_cast<ULONG>(png.size()), &written);
  // Writing leaves the position at the end, so the stream is rewound for the decoder to find the
  // picture.
  const LARGE_INTEGER start{};
  stream->Seek(start, STREAM_SEEK_SET, nullptr);
  {
    // The inner scope destroys the bitmap before the stream is released and GDI+ shuts down; GDI+
    // objects must not outlive GdiplusShutdown.
    Gdiplus::Bitmap bitmap(stream);
    if (bitmap.GetLastStatus() == Gdiplus::Ok) {
      image.width = bitmap.GetWidth();
      image.height = bitmap.GetHeight();
      for (UINT y = 0; y < image.height; ++y) {
        for (UINT x = 0; x < image.width; ++x) {
          Gdiplus::Color colour;
          bitmap.GetPixel(x, y, &colour);
          if (colour.GetA() == 0) ++image.transparent;
          if (colour.GetA() == 255) ++image.opaque;
        }
      }
    }
  }
  stream->Release();
  Gdiplus::GdiplusShutdown(token);
  return image;
}

TEST(RealProcessList, ListsThisProcessWithADecodablePngIcon) {
  const auto snapshot = TakeProcessSnapshot();
  ASSERT_TRUE(snapshot.has_value());
  // A self_pid of 0 matches no test process, so this program stays in the rows and can be looked
  // up by name below.
  const std::vector<RunningProcessEntry> rows =
      BuildProcessRows(*snapshot, /*self_pid=*/0, GetProcessImagePath, GetFileIconPng);
  const std::string own = OwnName();
  const auto row = std::find_if(rows.begin(), rows.end(), [&](const RunningProcessEntry& entry) {
    return ToLowerAscii(entry.name) == ToLowerAscii(own);
  });
  ASSERT_NE(row, rows.end()) << own;
  ASSERT_FALSE(row->icon.empty());
  const std::vector<uint8_t> png = DecodeBase64(row->icon);
  // Asserted first because the next line reads eight bytes without a check of its own.
  ASSERT_GE(png.size(), 8u);
  EXPECT_EQ(std::string(png.begin(), png.begin() + 8), "\x89PNG\r\n\x1a\n");
  const DecodedImage image = DecodePng(png);
  EXPECT_GT(image.width, 0u);
  EXPECT_GT(image.height, 0u);
  EXPECT_GT(image.opaque, 0) << "the icon is drawn, not blank";
  EXPECT_GT(image.transparent, 0) << "the background stays transparent";
}

TEST(RealProcessList, TheRunnerLeavesItselfOut) {
  const DWORD self = GetCurrentProcessId();
  for (const RunningProcessEntry& row : CollectRunningProcessesWithIcons()) {
    EXPECT_NE(row.pid, self);
    // Id 0 belongs to the system's idle process, which is not a program to list.
    EXPECT_NE(row.pid, 0u);
  }
}

TEST(RealProcessList, ImagePathOfThisProcessAndOfNoProcess) {
  const std::wstring path = GetProcessImagePath(GetCurrentProcessId());
  EXPECT_EQ(ToLowerAscii(WidePathToUtf8(path.substr(path.find_last_of(L"\\/") + 1))), ToLowerAscii(OwnName()));
  EXPECT_TRUE(GetProcessImagePath(0xFFFFFFF0u).empty());
  EXPECT_TRUE(GetFileIconPng(L"").empty());
}

TEST(RealProcessStatus, StillActiveOnlyWhileTheProcessRuns) {
  XrayClientPlugin plugin;
  XrayClientPluginProbe probe(plugin);
  probe.SetCoreRunning(true);
  // GetCurrentProcess returns a pseudo handle: it stands for a process that is sure to be running,
  // and closing it has no effect, so the session may treat it as its own.
  probe.AdoptCoreProcess(GetCurrentProcess());
  EXPECT_EQ(plugin.GetXrayStatus(), "partial");
  probe.SetTunnelRunning(true);
  probe.AdoptTunnelProcess(GetCurrentProcess());
  EXPECT_EQ(plugin.GetXrayStatus(), "running");

  // An array and not a literal, because CreateProcessW may write into the command line it is
  // given.
  wchar_t command[] = L"cmd.exe /c exit 3";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(CreateProcessW(nullptr, command, nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                             &process));
  EXPECT_EQ(WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
  probe.AdoptTunnelProcess(process.hProcess);  // the session closes it from now on
  // The tunnel flag is still set, so the change from "running" to "partial" comes from the ended
  // process alone.
  EXPECT_EQ(plugin.GetXrayStatus(), "partial");
  probe.SetCoreRunning(false);
  // The core's handle still stands for a running process here; clearing its flag is enough for
  // "stopped".
  EXPECT_EQ(plugin.GetXrayStatus(), "stopped");
  probe.AdoptCoreProcess(nullptr);
  probe.AdoptTunnelProcess(nullptr);
  // The thread handle was never given to the session, so it is closed here.
  CloseHandle(process.hThread);
}

}  // namespace
}  // namespace quorvel
