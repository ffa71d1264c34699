/*
 * Loads and saves the preference file while protecting what is already in it. load() tells apart a
 * missing file, one that cannot be read and one with unusable content, and records the second case
 * in unreadable_. That flag makes save() refuse, lets reload() tell "no values" from "not read",
 * and keeps repeated failures from being logged again.
 */
#include "platform/preference_file.h"

#include <cerrno>
#include <chrono>
#include <fstream>
#include <system_error>
#include <thread>
#include <sstream>

#include "platform/atomic_file.h"

namespace platform {

std::filesystem::path PreferenceFile::defaultLocation(const std::filesystem::path& roamingAppDataDir) {
  return roamingAppDataDir / "Quorvel" / "preferences.json";
}

PreferenceFile::PreferenceFile(std::filesystem::path file, LogFunction log, RetryPause retryPause)
    : file_(std::move(file)), log_(std::move(log)), retryPause_(std::move(retryPause)) {
  if (!retryPause_) retryPause_ = [] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); };
}

namespace {

std::string unreadableText(const std::filesystem::path& file) {
  return file.filename().string() + " exists but cannot be read";
}

}  // namespace

PreferenceValues PreferenceFile::load() {
  std::error_code ec;
  std::filesystem::remove(atomicTempPath(file_), ec);
  const bool wasUnreadable = unreadable_;
  std::ifstream in;
  int openError = 0;
  std::stringstream text;
  for (int attempt = 1;; ++attempt) {
    // A folder in the file's place never reads (some systems open it all the same).
    std::error_code typeError;
    if (std::filesystem::is_directory(file_, typeError)) {
      openError = EISDIR;
      break;
    }
    in = std::ifstream(file_, std::ios::binary);
    openError = in ? 0 : errno;
    if (in) {
      text << in.rdbuf();
      if (!in.bad()) break;
    }
    // Missing is the only state that gives no values without a fault.
    std::error_code statusError;
    // symlink_status looks at the name itself, so a link to a missing target counts as a file that
    // is there.
    const auto status = std::filesystem::symlink_status(file_, statusError);
    if (status.type() == std::filesystem::file_type::not_found) {
      unreadable_ = false;
      return {};
    }
    // With 20 tries there are 19 pauses, about 950 ms at the default of 50 ms.
    if (attempt >= kOpenTries) break;
    in.close();
    text.str({});
    text.clear();
    retryPause_();
  }
  if (openError != 0 || !in || in.bad()) {
    unreadable_ = true;
    if (log_ && !wasUnreadable) {
      const std::string reason = openError ? std::error_code(openError, std::generic_category()).message() : "read failed";
      log_("Preferences: " + unreadableText(file_) + " (" + reason +
           "); it is kept as it is and no change is saved until it can be read");
    }
    return {};
  }
  in.close();
  if (wasUnreadable) {
    unreadable_ = false;
    if (log_) log_("Preferences: " + file_.filename().string() + " can be read again");
  }
  // With exceptions off, bad text gives a discarded value, which is not an object. Bad text, an
  // empty file and valid JSON such as [1, 2] thus all go the same way: renamed aside.
  auto parsed = nlohmann::json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
  if (parsed.is_object()) return PreferenceValues(std::move(parsed));

  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  auto aside = file_;
  aside += ".corrupt-" + std::to_string(seconds);
  std::filesystem::rename(file_, aside, ec);
  if (log_) {
    log_("Preferences: " + file_.filename().string() + " could not be read; kept as " + aside.filename().string() +
         (ec ? " (rename failed: " + ec.message() + ")" : "") + ", starting with no preferences");
  }
  return {};
}

std::optional<PreferenceValues> PreferenceFile::reload() {
  PreferenceValues values = load();
  if (unreadable_) return std::nullopt;
  return values;
}

void PreferenceFile::save(const PreferenceValues& values, const std::function<void()>& beforeRename) {
  // After a failed read the caller holds empty values; writing them would replace preferences that
  // are still in the file.
  if (unreadable_) throw PreferenceException("preferences not saved: " + unreadableText(file_));
  try {
    std::filesystem::create_directories(file_.parent_path());
    // The replace handler puts U+FFFD in place of invalid UTF-8, where the default would throw and
    // fail the whole save.
    writeFileAtomically(file_, values.json().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), beforeRename);
  } catch (const PreferenceException&) {
    throw;
  } catch (const std::exception& e) {
    throw PreferenceException(std::string("preferences not saved: ") + e.what());
  }
}

}  // namespace platform
