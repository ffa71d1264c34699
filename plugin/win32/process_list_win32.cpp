/*
 * Lists the running processes, finds the image path of one, turns a file's icon into PNG bytes and
 * lets the user pick an executable. An icon goes from a shell handle through two 32-bit drawings,
 * its image and its mask, to straight-alpha pixels, which GDI+ encodes into a stream in memory. A
 * system call that fails on the way gives an empty result, except that a missing mask is
 * tolerated. GDI+ is started on first use and stays started for later icons.
 */
#include <windows.h>
#include <objidl.h>
#include <shellapi.h>
#include <shobjidl.h>
#include <tlhelp32.h>

#include <gdiplus.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "base/win32/wide_text.h"
#include "plugin/logger.h"
#include "plugin/process_list.h"

namespace quorvel {
namespace {

struct GdiplusState {
  std::once_flag once;
  bool started = false;
  ULONG_PTR token = 0;
};

GdiplusState& Gdiplus() {
  static GdiplusState state;
  return state;
}

// Threads that arrive together wait until the first has finished the start. A failed start is
// remembered as well: call_once has run, so later calls return false without another try.
bool EnsureGdiplus() {
  GdiplusState& state = Gdiplus();
  std::call_once(state.once, [&state] {
    Gdiplus::GdiplusStartupInput input;  // version 1, no debug callback, background thread, codecs
    state.started = Gdiplus::GdiplusStartup(&state.token, &input, nullptr) == Gdiplus::Ok;
    if (!state.started) Logger::Instance().Warn("GdiplusStartup failed");
  });
  return state.started;
}

bool FindPngEncoderClsid(CLSID* clsid) {
  UINT count = 0;
  UINT size = 0;
  if (Gdiplus::GetImageEncodersSize(&count, &size) != Gdiplus::Ok || size == 0) return false;
  // The size is in bytes and exceeds count times the structure size, because the strings that the
  // entries point to lie in the same buffer.
  std::vector<uint8_t> buffer(size, 0);
  auto* encoders = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
  if (Gdiplus::GetImageEncoders(count, size, encoders) != Gdiplus::Ok) return false;
  for (UINT i = 0; i < count; ++i) {
    if (encoders[i].MimeType != nullptr && std::wstring(encoders[i].MimeType) == L"image/png") {
      *clsid = encoders[i].Clsid;
      return true;
    }
  }
  return false;
}

// Pixel size of the icon: its colour bitmap, else the upper half of its mask, else 16 by 16.
SIZE IconSize(HICON icon, bool* ok) {
  ICONINFO info{};
  *ok = GetIconInfo(icon, &info) != 0;
  SIZE size{16, 16};
  if (!*ok) return size;
  BITMAP bitmap{};
  if (info.hbmColor != nullptr && GetObjectW(info.hbmColor, sizeof bitmap, &bitmap) != 0) {
    size = {bitmap.bmWidth, bitmap.bmHeight};
  } else if (info.hbmMask != nullptr && GetObjectW(info.hbmMask, sizeof bitmap, &bitmap) != 0) {
    // An icon without a colour bitmap keeps two masks stacked in one bitmap, so a mask of 32 by 64
    // means an icon of 32 by 32.
    size = {bitmap.bmWidth, bitmap.bmHeight / 2};
  }
  // GetIconInfo creates these bitmaps for the caller; each call would leak two GDI objects without
  // the deletes.
  if (info.hbmColor != nullptr) DeleteObject(info.hbmColor);
  if (info.hbmMask != nullptr) DeleteObject(info.hbmMask);
  return size;
}

// Draws the icon (or its mask) into a fresh top-down 32-bit DIB and copies the pixels out.
bool DrawIconPixels(HICON icon, SIZE size, UINT flags, uint8_t fill, std::vector<uint8_t>* pixels) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = size.cx;
  // A negative height puts the top row first in memory, the order EncodePng needs for its positive
  // stride.
  info.bmiHeader.biHeight = -size.cy;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  HDC screen = GetDC(nullptr);
  if (screen == nullptr) return false;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap == nullptr || bits == nullptr) {
    if (bitmap != nullptr) DeleteObject(bitmap);
    ReleaseDC(nullptr, screen);
    return false;
  }
  HDC memory = CreateCompatibleDC(screen);
  if (memory == nullptr) {
    DeleteObject(bitmap);
    ReleaseDC(nullptr, screen);
    return false;
  }
  // Rows of 32-bit pixels need no padding: 16 by 16 gives 1024 bytes.
  const size_t bytes = static_cast<size_t>(size.cx) * static_cast<size_t>(size.cy) * 4;
  // The fill stays wherever the drawing leaves a pixel alone: 0 is transparent black for the
  // image, 0xFF is white for the mask.
  std::memset(bits, fill, bytes);
  HGDIOBJ old = SelectObject(memory, bitmap);
  DrawIconEx(memory, 0, 0, icon, size.cx, size.cy, 0, nullptr, flags);
  // GDI may batch its drawing; it must be complete before the bits are read directly.
  GdiFlush();
  // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
  // back first.
  SelectObject(memory, old);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  pixels->assign(static_cast<uint8_t*>(bits), static_cast<uint8_t*>(bits) + bytes);
  DeleteObject(bitmap);
  return true;
}

std::vector<uint8_t> EncodePng(std::vector<uint8_t>& straight_bgra, SIZE size, const CLSID& encoder) {
  std::vector<uint8_t> png;
  // The bitmap uses the caller's pixels without copying them, so the vector must keep its size and
  // outlive it. This format expects alpha that is not premultiplied.
  Gdiplus::Bitmap bitmap(size.cx, size.cy, size.cx * 4, PixelFormat32bppARGB, straight_bgra.data());
  IStream* stream = nullptr;
  // TRUE ties the memory block to the stream, so the Release below frees both.
  if (CreateStreamOnHGlobal(nullptr, TRUE, &stream) != S_OK || stream == nullptr) return png;
  if (bitmap.Save(stream, &encoder, nullptr) == Gdiplus::Ok) {
    STATSTG stat{};
    const LARGE_INTEGER start{};
    // Saving leaves the position at the end of the data; without the seek the read would return
    // nothing.
    if (stream->Seek(start, STREAM_SEEK_SET, nullptr) == S_OK && stream->Stat(&stat, STATFLAG_NONAME) == S_OK &&
        stat.cbSize.QuadPart > 0) {
      png.resize(static_cast<size_t>(stat.cbSize.QuadPart));
      ULONG read = 0;
      // A short read is dropped whole, so the caller gets a complete PNG or an empty vector.
      if (stream->Read(png.data(), static_cast<ULONG>(png.size()), &read) != S_OK || read != png.size()) png.clear();
    }
  }
  stream->Release();
  return png;
}

// The PNG of an icon, made from the premultiplied pixels of its 32-bit drawing so that the
// alpha channel survives.
std::vector<uint8_t> IconToPng(HICON icon) {
  if (icon == nullptr || !EnsureGdiplus()) return {};
  bool ok = false;
  const SIZE size = IconSize(icon, &ok);
  if (!ok || size.cx <= 0 || size.cy <= 0) return {};
  std::vector<uint8_t> colour;
  if (!DrawIconPixels(icon, size, DI_NORMAL, 0, &colour)) return {};
  std::vector<uint8_t> mask;
  // Without a mask the conversion still runs and is told so by a null pointer.
  const bool has_mask = DrawIconPixels(icon, size, DI_MASK, 0xFF, &mask);
  std::vector<uint8_t> straight = IconPixelsToStraightAlpha(colour, has_mask ? &mask : nullptr);
  CLSID encoder{};
  if (!FindPngEncoderClsid(&encoder)) return {};
  return EncodePng(straight, size, encoder);
}

HICON SmallShellIcon(const std::wstring& path) {
  SHFILEINFOW info{};
  // SHGFI_ICON hands over an icon that the caller must destroy, which GetFileIconPng does after
  // the encoding.
  if (SHGetFileInfoW(path.c_str(), FILE_ATTRIBUTE_NORMAL, &info, sizeof info, SHGFI_ICON | SHGFI_SMALLICON) == 0) {
    return nullptr;
  }
  return info.hIcon;
}

}  // namespace

std::optional<std::vector<SnapshotProcess>> TakeProcessSnapshot() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  // No value means that the snapshot failed, which a caller can tell from an empty list.
  if (snapshot == INVALID_HANDLE_VALUE) return std::nullopt;
  std::vector<SnapshotProcess> processes;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    processes.push_back({entry.th32ProcessID, Utf8FromUtf16(entry.szExeFile)});
  }
  CloseHandle(snapshot);
  return processes;
}

uint32_t CurrentProcessId() { return GetCurrentProcessId(); }

std::wstring GetProcessImagePath(uint32_t pid) {
  // The limited right is enough for the image name and is granted for more processes than the full
  // query right.
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (process == nullptr) return {};
  std::wstring buffer(32768, L'\0');
  // Goes in as the capacity of the buffer and comes back as the number of characters without the
  // terminator.
  DWORD length = static_cast<DWORD>(buffer.size());
  std::wstring path;
  if (QueryFullProcessImageNameW(process, 0, buffer.data(), &length) && length > 0) path = buffer.substr(0, length);
  CloseHandle(process);
  return path;
}

std::string WidePathToUtf8(const std::wstring& path) { return Utf8FromUtf16(path.c_str()); }

std::wstring WidePathFromUtf8(const std::string& path) { return Utf8ToWide(path); }

std::vector<uint8_t> GetFileIconPng(const std::wstring& path) {
  if (path.empty()) return {};
  HICON icon = SmallShellIcon(path);
  if (icon == nullptr) return {};
  std::vector<uint8_t> png = IconToPng(icon);
  DestroyIcon(icon);
  return png;
}

std::string PickExePath() {
  std::string result;
  // The file dialog needs a single-threaded apartment. The call fails if the thread already uses
  // COM in another mode; the dialog is tried all the same, and only a successful call is balanced
  // by CoUninitialize.
  const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  IFileOpenDialog* dialog = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_ALL, IID_IFileOpenDialog,
                                 reinterpret_cast<void**>(&dialog)))) {
    const COMDLG_FILTERSPEC types[] = {{L"Executable Files (*.exe)", L"*.exe"}, {L"All Files (*.*)", L"*.*"}};
    dialog->SetFileTypes(2, types);
    // Cancelling the dialog also counts as a failure here and leaves the result empty.
    if (SUCCEEDED(dialog->Show(nullptr))) {
      IShellItem* item = nullptr;
      if (SUCCEEDED(dialog->GetResult(&item)) && item != nullptr) {
        PWSTR path = nullptr;
        if (SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &path)) && path != nullptr) {
          result = Utf8FromUtf16(path);
          CoTaskMemFree(path);
        }
        item->Release();
      }
    }
    dialog->Release();
  }
  if (SUCCEEDED(init)) CoUninitialize();
  return result;
}

}  // namespace quorvel
