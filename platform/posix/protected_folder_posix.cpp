/*
 * Makes sure that a folder is a real directory, owned by this user and writable by nobody else;
 * whatever else holds its name is renamed aside and mkdir tried again.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/crypto.h"
#include "platform/errors.h"
#include "platform/protected_folder.h"

namespace platform {

bool isProtectedFolder(const std::filesystem::path& folder) {
  struct stat info {};
  // lstat does not follow a symbolic link, so a link fails S_ISDIR. Mode 0755 passes, 0775 does
  // not.
  if (::lstat(folder.c_str(), &info) != 0) return false;
  return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

void ensureProtectedFolder(const std::filesystem::path& folder) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    if (::mkdir(folder.c_str(), 0700) == 0) return;
    if (errno != EEXIST) throw SystemException("mkdir " + folder.filename().string(), errno);
    if (isProtectedFolder(folder)) return;
    auto aside = folder;
    aside += ".untrusted-" + toHex(randomBytes(4));
    if (::rename(folder.c_str(), aside.c_str()) != 0) throw SystemException("rename " + folder.filename().string(), errno);
  }
  throw SystemException("no protected folder " + folder.filename().string(), EEXIST);
}

}  // namespace platform
