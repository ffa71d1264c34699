// Font files of the application's own (shipped beside the program) as a DirectWrite font
// collection that only this process sees.
#pragma once

#include <filesystem>
#include <vector>

#include "toolkit/windows/graphics/graphics_factories.h"

namespace toolkit::windows {

// The .ttf and .otf files directly in folder, by name; none when it is missing.
std::vector<std::filesystem::path> FontFilesIn(const std::filesystem::path& folder);

// A collection of the given files; null without files or when DirectWrite refuses them all.
ComPtr<IDWriteFontCollection> LoadPrivateFontCollection(IDWriteFactory* factory,
                                                        const std::vector<std::filesystem::path>& files);

}  // namespace toolkit::windows
