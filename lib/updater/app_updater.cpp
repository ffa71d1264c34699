/*
 * Downloads an update in one of two ways and starts what was downloaded. A download with a
 * manifest address first tries the changed files plus a generated script; if that fails without a
 * cancel, it fetches the whole installer. Either way ends by recording the resulting file and its
 * digest in the shared state. install() accepts just the files recorded there, so it has to follow
 * a successful download on the same updater. The coroutines hold that state through a shared
 * pointer, and steps such as hashing or emptying folders are awaited from the blocking pool.
 * cancel() sets a flag that the steps poll and fires the token of the running way.
 */
#include "lib/updater/app_updater.h"

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <vector>

#include "lib/updater/protected_work_folder.h"
#include "lib/updater/tree_removal.h"
#include "lib/updater/update_file_writers.h"
#include "lib/updater/update_launch.h"
#include "lib/updater/update_leftovers.h"
#include "lib/updater/update_manifest.h"
#include "lib/updater/update_script.h"
#include "lib/updater/update_version.h"
#include "lib/utils/app_log.h"
#include "lib/utils/plugin_channel.h"
#include "platform/crypto.h"
#include "toolkit/async/blocking.h"

namespace app {

namespace fs = std::filesystem;

// For version "2.3.0" the script is "Quorvel-update-2.3.0.ps1" and the marker
// "Quorvel-delta-failed-2.3.0". The version goes into the names unchanged, so runDownload() checks
// its form before a download gets here.
UpdateFiles updateFilesFor(const fs::path& folder, const std::string& version) {
  const std::string base = std::string(kUpdateLeftoverPrefix) + version;
  return {
      .installer = folder / pathFromUtf8(base + ".exe"),
      .stagingFolder = folder / pathFromUtf8(base + "-files"),
      .script = folder / pathFromUtf8(base + ".ps1"),
      .failedMarker = folder / pathFromUtf8("Quorvel-delta-failed-" + version),
  };
}

// Shared by the updater and its running coroutines, so a download that is still running keeps it
// alive after the updater is gone. The services hold plain references to the client, the paths and
// the process runner, and the owner has to keep those alive for as long as work runs.
struct AppUpdater::State {
  explicit State(AppUpdaterServices s) : services(std::move(s)) {}

  AppUpdaterServices services;
  // Atomic because file steps and chunk callbacks read it without the mutex. No code here sets it
  // back to false, so another download after a cancel needs a new updater.
  std::atomic<bool> cancelled{false};
  // Guards `running` and `verified`.
  std::mutex mutex;
  // The cancel signal of the download way that is running.
  std::optional<platform::CancelToken> running;
  // Files this updater produced, with the digest they had when they were checked.
  std::map<fs::path, std::string> verified;
};

namespace {

using State = AppUpdater::State;
using StatePtr = std::shared_ptr<State>;

// One download way: its own cancel signal while it runs, fired by cancel().
class RunningWay {
 public:
  explicit RunningWay(StatePtr state) : state_(std::move(state)) {
    // cancel() takes the same mutex, so no cancel is lost between the two steps below: either it
    // finds `running` set and fires it, or the flag is already set here and the new token is
    // cancelled at once.
    std::lock_guard lock(state_->mutex);
    state_->running = token_;
    if (state_->cancelled) token_.cancel();
  }
  ~RunningWay() {
    // Without this reset, a later cancel() would fire the token of a way that has already ended.
    std::lock_guard lock(state_->mutex);
    state_->running.reset();
  }
  RunningWay(const RunningWay&) = delete;
  RunningWay& operator=(const RunningWay&) = delete;
  const platform::CancelToken& token() const { return token_; }

 private:
  StatePtr state_;
  platform::CancelToken token_;
};

// Progress reports go to the loop thread in the order they were made.
struct ProgressReporter {
  std::shared_ptr<toolkit::LoopLink> link;
  AppUpdater::ProgressCallback callback;
  void operator()(int64_t received, int64_t total) const {
    // The callback and both numbers are copied into the posted task, since it may run after this
    // reporter is gone and after the counters have moved on.
    if (callback) link->post([callback = callback, received, total] { callback(received, total); });
  }
};

// The updater's file work (folders, files, hashes, removals) runs on the blocking pool, never on
// the loop's thread: a slow disk holds no click. `work` gets copies, never loop-thread objects.
template <class F>
auto onFileThread(const State& state, F work) {
  // The hook and the work run in the same pool task, so a hook that blocks holds back the work but
  // not the caller's thread. An exception from either one reaches the coroutine that awaits the
  // result.
  return toolkit::runBlocking([before = state.services.beforeFileStep, work = std::move(work)]() mutable {
    if (before) before();
    return work();
  });
}

// What every line of one version's download begins with.
std::string updateLogPrefix(const AppUpdateInfo& info) { return "Update " + info.version + ": "; }

void throwIfCancelled(const State& state) {
  if (state.cancelled) throw UpdateCancelled();
}

std::string httpStatusText(int status) { return "HTTP " + std::to_string(status); }

// The address that answered (after redirects) must be allowed as well.
void checkAnsweringAddress(const State& state, const std::string& answered, const std::string& requested) {
  // An empty answering address counts as the requested one, so the rules are applied in either
  // case.
  const std::string& url = answered.empty() ? requested : answered;
  if (!isAllowedUpdateAddress(url, state.services.addressRules)) throw UpdateHttpError("address refused");
}

void remember(State& state, const fs::path& file, std::string digest) {
  std::lock_guard lock(state.mutex);
  state.verified[file] = std::move(digest);
}

// Gives the manifest entries whose installed file is missing, unreadable or different. Runs on the
// blocking pool and looks at the cancel flag before each file, so a cancel waits for one hash at
// most.
std::vector<ManifestFile> changedEntries(const StatePtr& state, const std::vector<ManifestFile>& entries,
                                         const fs::path& appFolder) {
  std::vector<ManifestFile> changed;
  for (const auto& entry : entries) {
    throwIfCancelled(*state);
    const auto local = manifestPathInside(appFolder, entry.path);
    // Thrown outside the try block below on purpose: a bad path ends the whole per-file way
    // instead of counting as a changed file.
    if (!local) throw UpdateFormatError("bad path in manifest: " + entry.path);
    bool same = false;
    try {
      std::error_code error;
      // The order of the tests saves work: a file of another size is known to differ without being
      // hashed. If the size cannot be read, `error` is set and the entry counts as changed.
      same = fs::is_regular_file(*local, error) &&
             static_cast<int64_t>(fs::file_size(*local, error)) == entry.size && !error &&
             platform::sha256FileHex(*local) == entry.sha256;
    } catch (const std::exception&) {
      same = false;  // a file that cannot be read is replaced
    }
    if (!same) changed.push_back(entry);
  }
  return changed;
}

// Starts from an empty folder, so files staged by an earlier attempt cannot mix with the ones of
// this download.
void prepareStagingFolder(const fs::path& staging) {
  if (!removeTreeNoFollow(staging)) throw UpdateFileError("cannot empty the staging folder");
  fs::create_directories(staging);
}

void writeScript(const fs::path& file, const std::string& bytes) {
  // Opening a link for writing would truncate and fill the file it points to, so the link is
  // removed first and a plain file takes its place.
  if (isLinkOrJunction(file)) removeLinkItself(file);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Buffered bytes may reach the disk only on close, so a full disk can show up here. The state is
  // therefore tested after the close, not after the write.
  out.close();
  if (out.fail()) throw UpdateFileError("cannot write the update script");
}

// The protected folder that holds what an update stages (see protected_work_folder.h).
toolkit::Future<fs::path> workFolder(const State& state) {
  // The base path is read on the calling thread and copied into the task, which then needs nothing
  // from `state`.
  auto make = [base = state.services.paths.machineDataDir()] { return protectedWorkFolder(base); };
  return onFileThread(state, make);
}

// The per-file way: reads the manifest, compares it with the installed files, stages each file
// that differs and writes the script that is to be installed. Every failure leaves as an
// exception, which runDownload() answers with the full installer unless the updater was cancelled.
toolkit::Future<fs::path> downloadFiles(StatePtr state, AppUpdateInfo info, ProgressReporter progress) {
  const auto& services = state->services;
  const UpdateFiles files = updateFilesFor(co_await workFolder(*state), info.version);
  // An existing marker means the per-file update of this version was tried and failed, so it is
  // not tried again. The script gets the same path as its `markerPath` input.
  auto failedBefore = [marker = files.failedMarker] { return fs::exists(marker); };
  if (co_await onFileThread(*state, failedBefore)) {
    throw UpdateFileError("per-file update failed before for this version");
  }
  if (!isAllowedUpdateAddress(info.manifestUrl, services.addressRules)) throw UpdateHttpError("address refused");

  // Lives until the coroutine ends, so one token covers the manifest request and all file
  // requests.
  RunningWay way(state);
  platform::HttpRequest manifestRequest;
  manifestRequest.url = info.manifestUrl;
  manifestRequest.connectTimeout = services.timeOuts.connect;
  manifestRequest.timeout = services.timeOuts.manifest;
  manifestRequest.maxBodyBytes = kMaxManifestBytes;
  const platform::HttpResponse manifestResponse = co_await services.http.send(manifestRequest, way.token());
  if (manifestResponse.statusCode != 200) throw UpdateHttpError(httpStatusText(manifestResponse.statusCode));
  // Checked before the body is parsed, so a manifest that came from a refused address is never
  // used.
  checkAnsweringAddress(*state, manifestResponse.url, info.manifestUrl);
  const std::vector<ManifestFile> entries = readManifest(manifestResponse.body, info.version);

  const fs::path appFolder = services.paths.executableDir();
  auto findChanged = [state, entries, appFolder] { return changedEntries(state, entries, appFolder); };
  const std::vector<ManifestFile> changed = co_await onFileThread(*state, findChanged);
  appLog(updateLogPrefix(info) + "files that differ from the installed ones: " + std::to_string(changed.size()) +
         " of " + std::to_string(entries.size()));

  auto prepare = [staging = files.stagingFolder] { prepareStagingFolder(staging); };
  co_await onFileThread(*state, prepare);

  // Sums the compressed sizes, because the chunks are counted as they arrive, before decoding. Two
  // changed files with `gzSize` 300 and 700 give a total of 1000, and the first one ends at 300 of
  // 1000.
  int64_t total = 0;
  for (const auto& entry : changed) total += entry.gzSize;
  progress(0, total);

  const auto origin = addressOrigin(info.manifestUrl);
  // One counter for all files, shared by the copies of the chunk callback, so progress runs on
  // from one file to the next instead of starting again.
  auto received = std::make_shared<std::atomic<int64_t>>(0);
  std::vector<UpdateScriptFile> staged;
  for (const auto& entry : changed) {
    throwIfCancelled(*state);
    // The manifest path is resolved again, this time against the staging folder, because the check
    // in changedEntries() was made for the application folder.
    const auto target = manifestPathInside(files.stagingFolder, entry.path);
    if (!target) throw UpdateFormatError("bad path in manifest: " + entry.path);
    // The files lie beside the manifest and are named by the digest of their unpacked content, so
    // the entry's path never becomes part of the address.
    const std::string url = addressBeside(info.manifestUrl, entry.sha256 + ".gz");
    // File requests have to stay on the manifest's origin; the same is asked of the answering
    // address after a redirect.
    if (addressOrigin(url) != origin) throw UpdateHttpError("address refused");
    auto open = [target = *target, size = entry.size, label = entry.path] {
      // Entries may lie in subfolders that do not exist yet in the fresh staging folder.
      fs::create_directories(target.parent_path());
      return std::make_shared<DecodingFileWriter>(target, size, label);
    };
    const std::shared_ptr<DecodingFileWriter> writer = co_await onFileThread(*state, open);
    platform::HttpBodySink sink;
    // Turns the body down for any status but 200, so an error page is not fed to the decoder. The
    // status is tested again after the request to turn it into an error.
    sink.onResponse = [](const platform::HttpResponse& head) { return head.statusCode == 200; };
    sink.onChunk = [state, writer, received, total, progress](std::string_view chunk) {
      // Throwing from the callback is how a cancel ends a transfer between two chunks.
      throwIfCancelled(*state);
      *received += static_cast<int64_t>(chunk.size());
      progress(*received, total);
      writer->feed(chunk);
    };
    platform::HttpRequest fileRequest;
    fileRequest.url = url;
    fileRequest.connectTimeout = services.timeOuts.connect;
    fileRequest.idleTimeout = services.timeOuts.idle;
    auto finish = [writer] { return writer->finish(); };
    auto abandon = [writer] { writer->abandon(); };
    // co_await is not allowed inside a catch handler. The exception is therefore kept, the writer
    // is abandoned on the file thread after the handler, and only then is the exception thrown
    // again.
    std::exception_ptr failure;
    std::string digest;
    try {
      const platform::HttpResponse head = co_await services.http.stream(fileRequest, sink, {}, way.token());
      if (head.statusCode != 200) throw UpdateHttpError(httpStatusText(head.statusCode));
      if (!head.url.empty() && addressOrigin(head.url) != origin) throw UpdateHttpError("address refused");
      // Finishing comes after the status and origin checks, so an answer that fails them is
      // abandoned instead.
      digest = co_await onFileThread(*state, finish);
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      co_await onFileThread(*state, abandon);
      std::rethrow_exception(failure);
    }
    // The digest is that of the unpacked file, the same value changedEntries() compares with the
    // installed one. A single mismatch gives up the per-file way as a whole.
    if (digest != entry.sha256) throw UpdateFormatError("checksum mismatch: " + entry.path);

    // The script gets Windows separators: "plugins/a.dll" becomes "plugins\a.dll".
    std::string relative = entry.path;
    for (char& c : relative) {
      if (c == '/') c = '\\';
    }
    // Reached only after the digest matched, so the script lists no unchecked file.
    staged.push_back({std::move(relative), entry.sha256});
  }

  UpdateScriptInputs inputs;
  inputs.appFolder = utf8FromPath(appFolder);
  inputs.appPid = services.processes.currentProcessId();
  inputs.markerPath = utf8FromPath(files.failedMarker);
  inputs.files = std::move(staged);
  inputs.stagingFolder = utf8FromPath(files.stagingFolder);
  inputs.version = info.version;
  inputs.installerId = services.installerId;
  // The UTF-8 byte order mark makes Windows PowerShell read the script as UTF-8. Without it the
  // system code page is used, and folder names with other than ASCII letters would be garbled.
  const std::string bytes = "\xEF\xBB\xBF" + buildUpdateScript(inputs);
  auto write = [file = files.script, bytes] { writeScript(file, bytes); };
  co_await onFileThread(*state, write);
  // The digest comes from the bytes in memory, mark included, not from the file on disk. A file
  // that was changed after writing therefore fails the comparison in startInstall().
  remember(*state, files.script, platform::sha256Hex(bytes));
  appLog(updateLogPrefix(info) + "changed files downloaded and checked (" + std::to_string(changed.size()) +
         "), update script written");
  co_return files.script;
}

// Digests are compared as exact text, so the accepted form is narrow: 64 characters, two for each
// of the 32 bytes of a SHA-256, and no capitals.
bool isLowerHexDigest(const std::string& text) {
  if (text.size() != 64) return false;
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// "" for a file that is missing or cannot be read: it matches no digest.
std::string digestIfPresent(const fs::path& file) {
  try {
    std::error_code error;
    if (!fs::is_regular_file(file, error)) return {};
    return platform::sha256FileHex(file);
  } catch (const std::exception&) {
    return {};
  }
}

// The full-installer way: takes an installer left from an earlier download if its digest still
// matches, otherwise streams a new one. After a failure or a mismatch the target file is removed
// before the error goes on.
toolkit::Future<fs::path> downloadInstaller(StatePtr state, AppUpdateInfo info, ProgressReporter progress) {
  const auto& services = state->services;
  const fs::path target = updateFilesFor(co_await workFolder(*state), info.version).installer;
  // Has to come before the cache test below: a missing file hashes to "", which would equal an
  // empty expected digest and pass as a finished download.
  if (!isLowerHexDigest(info.sha256)) throw UpdateFormatError("checksum mismatch");
  if (!isAllowedUpdateAddress(info.downloadUrl, services.addressRules)) throw UpdateHttpError("address refused");

  auto hashCached = [target] { return digestIfPresent(target); };
  if (co_await onFileThread(*state, hashCached) == info.sha256) {
    // Reports a finished download, so a caller that waits for the full count sees it without any
    // transfer.
    progress(info.size, info.size);
    // A reused installer is recorded as well, since install() refuses files that are not in
    // `verified`.
    remember(*state, target, info.sha256);
    appLog(updateLogPrefix(info) + "the installer downloaded before is unchanged");
    co_return target;
  }

  RunningWay way(state);
  // Declared outside the try block so that the clean-up can reach it. It stays null when opening
  // the file failed.
  std::shared_ptr<HashingFileWriter> writer;
  std::exception_ptr failure;
  std::string digest;
  try {
    auto open = [target] {
      // A link at the target is removed first, so the download does not go into the file it points
      // to.
      if (isLinkOrJunction(target)) removeLinkItself(target);
      return std::make_shared<HashingFileWriter>(target);
    };
    writer = co_await onFileThread(*state, open);
    // Starts with the size from the update information and is replaced by the answer's content
    // length when there is one. Shared, because the response callback sets it and the chunk
    // callback reads it.
    auto total = std::make_shared<std::atomic<int64_t>>(info.size);
    auto received = std::make_shared<std::atomic<int64_t>>(0);
    platform::HttpBodySink sink;
    sink.onResponse = [state, total, url = info.downloadUrl](const platform::HttpResponse& head) {
      if (head.statusCode != 200) return false;
      // Throws before the first chunk is written if a redirect led to an address the rules refuse.
      checkAnsweringAddress(*state, head.url, url);
      *total = head.contentLength().value_or(*total);
      return true;
    };
    sink.onChunk = [state, writer, total, received, progress](std::string_view chunk) {
      throwIfCancelled(*state);
      writer->write(chunk);
      *received += static_cast<int64_t>(chunk.size());
      progress(*received, *total);
    };
    platform::HttpRequest request;
    request.url = info.downloadUrl;
    request.connectTimeout = services.timeOuts.connect;
    request.idleTimeout = services.timeOuts.idle;
    const platform::HttpResponse head = co_await services.http.stream(request, sink, {}, way.token());
    if (head.statusCode != 200) throw UpdateHttpError(httpStatusText(head.statusCode));
    auto finish = [writer] { return writer->finish(); };
    digest = co_await onFileThread(*state, finish);
  } catch (...) {
    // Kept for later because the clean-up below has to be awaited, which a catch handler does not
    // allow.
    failure = std::current_exception();
  }
  // Transfer errors and a wrong digest share one clean-up. The writer lets go of the file before
  // it is removed, and a failed removal is ignored so that it does not hide the first error.
  if (failure || digest != info.sha256) {
    auto discard = [writer, target] {
      if (writer) writer->abandon();
      std::error_code ignored;
      fs::remove(target, ignored);
    };
    co_await onFileThread(*state, discard);
    if (!failure) throw UpdateFormatError("checksum mismatch");
    // An aborted request may surface as a network error; after a cancel it is reported as the
    // cancel it was.
    if (state->cancelled) throw UpdateCancelled();
    std::rethrow_exception(failure);
  }
  remember(*state, target, digest);
  appLog(updateLogPrefix(info) + "installer downloaded and checked");
  co_return target;
}

// Chooses the way and logs how it ended. The version is checked before anything else because the
// log prefix, the file names and the script all use it. An empty manifest address goes straight to
// the installer.
toolkit::Future<fs::path> runDownload(StatePtr state, AppUpdateInfo info, ProgressReporter progress) {
  // The version names files and goes into the script.
  if (!isPlainVersionText(info.version)) {
    appLog("Update download refused: the version is not a plain version text");
    throw UpdateFormatError("bad version");
  }
  const std::string prefix = updateLogPrefix(info);
  if (!info.manifestUrl.empty()) {
    try {
      // Awaited inside the try block so that a failure is caught here and can lead to the
      // installer.
      co_return co_await downloadFiles(state, info, progress);
    } catch (const UpdateCancelled&) {
      appLog(prefix + "download cancelled");
      throw;
    } catch (...) {
      // Without this test, a cancel that shows up as some other error would start the full
      // installer download.
      if (state->cancelled) {
        appLog(prefix + "download cancelled");
        throw UpdateCancelled();
      }
      // Any other failure of the per-file way gives way to the full installer.
      appLog(prefix + "per-file update failed (" + describeError(std::current_exception()) +
             "); downloading the full installer");
    }
  }
  try {
    co_return co_await downloadInstaller(state, info, progress);
  } catch (const UpdateCancelled&) {
    appLog(prefix + "download cancelled");
    throw;
  } catch (...) {
    appLog(prefix + "installer download failed: " + describeError(std::current_exception()));
    throw;
  }
}

// Starts a file only if this updater recorded it and its content still has the recorded digest.
toolkit::Future<void> startInstall(StatePtr state, fs::path file) {
  std::string expected;
  {
    // The lock ends with this block, before the first co_await, so the mutex is never held while
    // the coroutine is suspended. The digest is copied out for the same reason.
    std::lock_guard lock(state->mutex);
    const auto it = state->verified.find(file);
    if (it == state->verified.end()) throw UpdateFileError("not a checked update file");
    expected = it->second;
  }
  // Checked again right before it runs: the temporary folder is open to other programs.
  auto hash = [file] { return digestIfPresent(file); };
  // A file that has vanished gives "" and so fails here too.
  if (co_await onFileThread(*state, hash) != expected) throw UpdateFormatError("checksum mismatch");

  const auto& paths = state->services.paths;
  const UpdateLaunch launch = updateLaunchFor(file, paths.executableDir(), paths.systemDir());
  platform::ProcessRequest start;
  start.program = launch.program;
  start.arguments = launch.arguments;
  co_await state->services.processes.startDetached(start);
}

// Adds logging around startInstall(). The result says that the process was started, not that the
// installation has finished.
toolkit::Future<InstallStartResult> runInstall(StatePtr state, fs::path file) {
  const std::string what = isUpdateScript(file) ? "update script" : "installer";
  try {
    co_await startInstall(state, file);
  } catch (...) {
    appLog("Update: " + what + " not started: " + describeError(std::current_exception()));
    throw;
  }
  appLog("Update: " + what + " started");
  co_return InstallStartResult::started;
}

}  // namespace

AppUpdater::AppUpdater(AppUpdaterServices services) : state_(std::make_shared<State>(std::move(services))) {}

AppUpdater::~AppUpdater() = default;

// Not a coroutine itself, so a missing event loop throws at the call instead of through the
// future. The loop's link is taken here, on the calling thread, for the progress reports.
toolkit::Future<fs::path> AppUpdater::download(AppUpdateInfo info, ProgressCallback onProgress) {
  toolkit::EventLoop* loop = toolkit::EventLoop::current();
  if (loop == nullptr) throw std::logic_error("AppUpdater needs a current event loop");
  return runDownload(state_, std::move(info), ProgressReporter{loop->link(), std::move(onProgress)});
}

void AppUpdater::cancel() {
  // The flag and the token change under one lock, which pairs with the RunningWay constructor. If
  // no way is running, the flag alone stops the next one.
  std::lock_guard lock(state_->mutex);
  state_->cancelled = true;
  if (state_->running) state_->running->cancel();
}

bool AppUpdater::isCancelled() const { return state_->cancelled; }

toolkit::Future<InstallStartResult> AppUpdater::install(fs::path file) { return runInstall(state_, std::move(file)); }

std::shared_ptr<AppUpdater> makeSharedUpdater(std::shared_ptr<platform::HttpClient> http,
                                              std::shared_ptr<const platform::Paths> paths,
                                              std::shared_ptr<platform::ProcessRunner> processes,
                                              UpdateAddressRules addressRules) {
  // Puts the updater and the objects its services refer to into one allocation with one lifetime.
  struct Owned {
    Owned(std::shared_ptr<platform::HttpClient> h, std::shared_ptr<const platform::Paths> p,
          std::shared_ptr<platform::ProcessRunner> r, UpdateAddressRules rules)
        : http(std::move(h)),
          paths(std::move(p)),
          processes(std::move(r)),
          updater(AppUpdaterServices{.http = *http, .paths = *paths, .processes = *processes, .addressRules = rules}) {}
    std::shared_ptr<platform::HttpClient> http;
    std::shared_ptr<const platform::Paths> paths;
    std::shared_ptr<platform::ProcessRunner> processes;
    // Declared last: members are built in order, so the pointers are set before the references to
    // their objects are taken, and the updater is destroyed before them.
    AppUpdater updater;
  };
  auto owned = std::make_shared<Owned>(std::move(http), std::move(paths), std::move(processes), addressRules);
  // The aliasing constructor gives a pointer to the updater that counts as an owner of the whole
  // `Owned` object, so the client, paths and runner live as long as the last copy.
  return std::shared_ptr<AppUpdater>(owned, &owned->updater);
}

// Every exception, including the one for a missing machine data folder, ends in the log, so a
// caller at start-up needs no handling.
toolkit::Future<void> AppUpdater::cleanupLeftovers(const platform::Paths& paths) {
  try {
    // Updates of earlier versions staged in the temporary folder.
    auto clean = [temp = paths.tempDir()] { removeUpdateLeftovers(temp); };
    co_await toolkit::runBlocking(clean);
    auto cleanProtected = [base = paths.machineDataDir()] {
      std::error_code error;
      // The existence test keeps a mere clean-up from creating the folder, which
      // protectedWorkFolder() would do.
      if (fs::exists(protectedWorkFolderPath(base), error)) removeUpdateLeftovers(protectedWorkFolder(base));
    };
    co_await toolkit::runBlocking(cleanProtected);
  } catch (...) {
    appLog("Update leftovers not removed: " + describeError(std::current_exception()));
  }
}

}  // namespace app
