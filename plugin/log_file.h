// The few file calls the logger needs, one backend per system.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace quorvel::log_file {

inline constexpr intptr_t kInvalid = -1;

// Folder of the running executable (narrow, system code page); false when it cannot be read.
bool ExecutableFolder(std::string* folder);
std::string CurrentFolder();
char Separator();
bool IsAbsolute(const std::string& path);
// Opens for appending only, sharing read, write and delete; creates a missing file.
intptr_t OpenForAppend(const std::string& path, unsigned long* error);
// One write call; false with the system error number when it fails.
bool Write(intptr_t file, const std::string& bytes, unsigned long* error);
void Close(intptr_t file);
// The path (narrow, system code page) as the file system's.
std::filesystem::path FileSystemPath(const std::string& path);

}  // namespace quorvel::log_file
