// UTF-8 and UTF-16 conversions for the Windows backends.
#pragma once

#include <string>

namespace platform {
std::wstring wideFromUtf8(const std::string& text);
std::string utf8FromWide(const std::wstring& text);
}  // namespace platform
