// Brings a newer version onto the machine and starts its installation: per file (manifest,
// changed files only, staged beside an update script) or with the full installer, every
// downloaded byte checked against its SHA-256 before anything of it runs. Each step's outcome is
// logged, never an address (they may carry tokens).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "lib/updater/app_update_info.h"
#include "lib/updater/update_address.h"
#include "lib/updater/update_errors.h"
#include "platform/http_client.h"
#include "platform/paths.h"
#include "platform/process_runner.h"
#include "quorvel/build_settings.h"
#include "toolkit/async/future.h"

namespace app {

enum class InstallStartResult { started };

// Names in the update's protected folder (see protected_work_folder.h) for one version.
struct UpdateFiles {
  std::filesystem::path installer;      // Quorvel-update-<version>.exe
  std::filesystem::path stagingFolder;  // Quorvel-update-<version>-files
  std::filesystem::path script;         // Quorvel-update-<version>.ps1
  std::filesystem::path failedMarker;   // Quorvel-delta-failed-<version>
};
UpdateFiles updateFilesFor(const std::filesystem::path& folder, const std::string& version);

// A silent server must not hold a download for ever.
struct UpdateTimeOuts {
  std::chrono::milliseconds connect{15'000};
  // No byte for this long ends a file or installer download.
  std::chrono::milliseconds idle{30'000};
  // The whole manifest request.
  std::chrono::milliseconds manifest{15'000};
};

// A longer manifest fails the per-file way.
inline constexpr int64_t kMaxManifestBytes = 4 * 1024 * 1024;

struct AppUpdaterServices {
  platform::HttpClient& http;
  const platform::Paths& paths;
  // Also gives the running application's process id, which the update script waits for.
  platform::ProcessRunner& processes;
  // The full installer's application identifier.
  std::string installerId = quorvel::build_settings::kInstallerAppId;
  UpdateAddressRules addressRules;
  UpdateTimeOuts timeOuts;
  // Runs first in each of the updater's file steps (folders, files, hashes, removals), on the
  // thread of that step. Empty in the product; a test holds the steps here.
  std::function<void()> beforeFileStep;
};

class AppUpdater {
 public:
  // Received bytes so far and the total expected (0 when unknown); called on the loop thread.
  using ProgressCallback = std::function<void(int64_t received, int64_t total)>;

  explicit AppUpdater(AppUpdaterServices services);
  ~AppUpdater();
  AppUpdater(const AppUpdater&) = delete;
  AppUpdater& operator=(const AppUpdater&) = delete;

  // The file to install: the update script (".ps1") or the full installer. Fails with
  // UpdateCancelled after a cancel; a failure of the per-file way falls back to the installer.
  toolkit::Future<std::filesystem::path> download(AppUpdateInfo info, ProgressCallback onProgress);

  // Stops a running download at its next chunk and aborts the request in flight. Any time, more
  // than once; the updater stays cancelled.
  void cancel();
  bool isCancelled() const;

  // Starts a file that download() gave, after checking again that it is unchanged: the script
  // through the system's PowerShell, the installer silently into the application folder.
  toolkit::Future<InstallStartResult> install(std::filesystem::path file);

  // Removes what updates left in the protected folder and, from earlier versions, in the
  // temporary folder. Never fails.
  static toolkit::Future<void> cleanupLeftovers(const platform::Paths& paths);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// An updater that keeps the client, the folders and the process runner it works with for as long
// as it lives.
std::shared_ptr<AppUpdater> makeSharedUpdater(std::shared_ptr<platform::HttpClient> http,
                                              std::shared_ptr<const platform::Paths> paths,
                                              std::shared_ptr<platform::ProcessRunner> processes,
                                              UpdateAddressRules addressRules = {});

}  // namespace app
