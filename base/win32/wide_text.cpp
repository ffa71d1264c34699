/*
 * Each conversion calls the system converter twice, first to measure and then to fill a string of
 * exactly that size. The pointer and std::string forms end in the two view-based functions. ANSI
 * text goes through UTF-16 on its way to UTF-8.
 */
#include "base/win32/wide_text.h"

#include <windows.h>

namespace quorvel {

std::wstring WideFromUtf8(std::string_view utf8, MalformedText malformed) {
  // The converter treats a length of 0 as an error, so empty text is answered here.
  if (utf8.empty()) return {};
  const DWORD flags = malformed == MalformedText::kReject ? MB_ERR_INVALID_CHARS : 0;
  const int length = static_cast<int>(utf8.size());
  const int size = MultiByteToWideChar(CP_UTF8, flags, utf8.data(), length, nullptr, 0);
  if (size <= 0) return {};
  // Given an explicit length, the converter adds no terminator, so size counts text units only:
  // the bytes C3 A9 give 1.
  std::wstring out(static_cast<size_t>(size), L'\0');
  if (MultiByteToWideChar(CP_UTF8, flags, utf8.data(), length, out.data(), size) == 0) return {};
  return out;
}

std::string Utf8FromWide(std::wstring_view wide, MalformedText malformed) {
  if (wide.empty()) return {};
  const DWORD flags = malformed == MalformedText::kReject ? WC_ERR_INVALID_CHARS : 0;
  const int length = static_cast<int>(wide.size());
  const int size = WideCharToMultiByte(CP_UTF8, flags, wide.data(), length, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  std::string out(static_cast<size_t>(size), '\0');
  if (WideCharToMultiByte(CP_UTF8, flags, wide.data(), length, out.data(), size, nullptr, nullptr) == 0) return {};
  return out;
}

std::string Utf8FromUtf16(const wchar_t* utf16) {
  if (utf16 == nullptr) return {};
  return Utf8FromWide(utf16, MalformedText::kReject);
}

// c_str() drops the string's length, so the view ends at the first NUL.
std::wstring Utf8ToWide(const std::string& utf8) { return WideFromUtf8(utf8.c_str()); }

std::string Utf8FromAnsi(std::string_view ansi) {
  if (ansi.empty()) return {};
  const int length = static_cast<int>(ansi.size());
  const int size = MultiByteToWideChar(CP_ACP, 0, ansi.data(), length, nullptr, 0);
  if (size <= 0) return std::string(ansi);
  std::wstring wide(static_cast<size_t>(size), L'\0');
  if (MultiByteToWideChar(CP_ACP, 0, ansi.data(), length, wide.data(), size) == 0) return std::string(ansi);
  return Utf8FromWide(wide);
}

}  // namespace quorvel
