#include "platform/preference_file.h"

#include <chrono>
#include <fstream>
#include <sstream>

#include "platform/atomic_file.h"

namespace platform {

std::filesystem::path PreferenceFile::defaultLocation(const std::filesystem::path& roamingAppDataDir) {
  return roamingAppDataDir / "Quorvel" / "preferences.json";
}

PreferenceFile::PreferenceFile(std::filesystem::path file, LogFunction log)
    : file_(std::move(file)), log_(std::move(log)) {}

PreferenceValues PreferenceFile::load() {
  std::error_code ec;
  std::filesystem::remove(atomicTempPath(file_), ec);
  std::ifstream in(file_, std::ios::binary);
  if (!in) return {};
  std::stringstream text;
  text << in.rdbuf();
  in.close();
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

void PreferenceFile::save(const PreferenceValues& values, const std::function<void()>& beforeRename) {
  try {
    std::filesystem::create_directories(file_.parent_path());
    writeFileAtomically(file_, values.json().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), beforeRename);
  } catch (const PreferenceException&) {
    throw;
  } catch (const std::exception& e) {
    throw PreferenceException(std::string("preferences not saved: ") + e.what());
  }
}

}  // namespace platform
