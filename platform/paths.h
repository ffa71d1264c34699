// Well-known folders of the running program and its user.
#pragma once

#include <filesystem>
#include <memory>

namespace platform {

class Paths {
 public:
  virtual ~Paths() = default;
  // Full path of the running executable and its folder.
  virtual std::filesystem::path executablePath() const = 0;
  std::filesystem::path executableDir() const { return executablePath().parent_path(); }
  // The user's temporary folder (TEMP on Windows, TMPDIR or /tmp on the host).
  virtual std::filesystem::path tempDir() const = 0;
  // Per-user application data: local (not roaming) and roaming folders.
  virtual std::filesystem::path localAppDataDir() const = 0;
  virtual std::filesystem::path roamingAppDataDir() const = 0;
  // Application data of the whole machine (ProgramData on Windows, the user's state folder on
  // the host).
  virtual std::filesystem::path machineDataDir() const = 0;
  // The folder of the system's own programs (System32 on Windows, /usr/bin on the host); use it
  // to name system programs such as "schtasks.exe" or "cmd.exe" by full path.
  virtual std::filesystem::path systemDir() const = 0;
};

// The real folders of this process and user.
std::unique_ptr<Paths> createSystemPaths();

// Fixed folders for tests.
class FixedPaths : public Paths {
 public:
  struct Folders {
    std::filesystem::path executable, temp, localAppData, roamingAppData, system, machineData;
  };
  explicit FixedPaths(Folders folders) : f_(std::move(folders)) {}
  std::filesystem::path executablePath() const override { return f_.executable; }
  std::filesystem::path tempDir() const override { return f_.temp; }
  std::filesystem::path localAppDataDir() const override { return f_.localAppData; }
  std::filesystem::path roamingAppDataDir() const override { return f_.roamingAppData; }
  std::filesystem::path machineDataDir() const override { return f_.machineData; }
  std::filesystem::path systemDir() const override { return f_.system; }

 private:
  Folders f_;
};

}  // namespace platform
