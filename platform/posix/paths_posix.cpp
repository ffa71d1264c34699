/*
 * Works out where the program and its folders are, from /proc/self/exe and environment variables.
 * The data, configuration and state folders come from their XDG variable, or else from a path
 * below home(); the lookups run anew on each call, so a changed environment shows at once.
 */
#include <unistd.h>

#include <cstdlib>

#include "platform/errors.h"
#include "platform/paths.h"

namespace platform {
namespace {

std::filesystem::path fromEnv(const char* name, const std::filesystem::path& fallback) {
  const char* value = std::getenv(name);
  // A variable set to nothing counts as unset, which avoids returning an empty path.
  return value && *value ? std::filesystem::path(value) : fallback;
}

std::filesystem::path home() { return fromEnv("HOME", "/tmp"); }

class PosixPaths : public Paths {
 public:
  std::filesystem::path executablePath() const override {
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) throw SystemException("cannot read /proc/self/exe", ec.value());
    return path;
  }
  std::filesystem::path tempDir() const override { return fromEnv("TMPDIR", "/tmp"); }
  // With HOME=/home/u and no XDG_DATA_HOME this gives /home/u/.local/share.
  std::filesystem::path localAppDataDir() const override { return fromEnv("XDG_DATA_HOME", home() / ".local" / "share"); }
  std::filesystem::path roamingAppDataDir() const override { return fromEnv("XDG_CONFIG_HOME", home() / ".config"); }
  std::filesystem::path machineDataDir() const override { return fromEnv("XDG_STATE_HOME", home() / ".local" / "state"); }
  std::filesystem::path systemDir() const override { return "/usr/bin"; }
};

}  // namespace

std::unique_ptr<Paths> createSystemPaths() { return std::make_unique<PosixPaths>(); }

}  // namespace platform
