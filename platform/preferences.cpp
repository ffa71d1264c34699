#include "platform/preferences.h"

#include "toolkit/async/blocking.h"

namespace platform {

CachedPreferenceStore::CachedPreferenceStore(PreferenceValues initial) : values_(std::move(initial)) {}

template <class T, class F>
toolkit::Future<T> CachedPreferenceStore::read(F&& get) {
  try {
    std::lock_guard lock(mutex_);
    return toolkit::Future<T>::value(get(values_));
  } catch (...) {
    return toolkit::Future<T>::error(std::current_exception());
  }
}

toolkit::Future<void> CachedPreferenceStore::applyAndPersist(const Change& apply) {
  PreferenceValues snapshot;
  try {
    std::lock_guard lock(mutex_);
    apply(values_);
    snapshot = values_;
  } catch (...) {
    return toolkit::Future<void>::error(std::current_exception());
  }
  return persist(std::move(snapshot));
}

toolkit::Future<void> CachedPreferenceStore::changeAfter(toolkit::Future<void> wait, Change apply) {
  co_await wait;
  co_await applyAndPersist(apply);
}

toolkit::Future<void> CachedPreferenceStore::change(Change apply) {
  if (auto wait = changeWait()) return changeAfter(std::move(*wait), std::move(apply));
  return applyAndPersist(apply);
}

void CachedPreferenceStore::replaceValues(PreferenceValues values) {
  std::lock_guard lock(mutex_);
  values_ = std::move(values);
}

toolkit::Future<std::optional<std::string>> CachedPreferenceStore::getString(std::string key) {
  return read<std::optional<std::string>>([&](const PreferenceValues& v) { return v.getString(key); });
}
toolkit::Future<std::optional<bool>> CachedPreferenceStore::getBool(std::string key) {
  return read<std::optional<bool>>([&](const PreferenceValues& v) { return v.getBool(key); });
}
toolkit::Future<std::optional<int64_t>> CachedPreferenceStore::getInt(std::string key) {
  return read<std::optional<int64_t>>([&](const PreferenceValues& v) { return v.getInt(key); });
}
toolkit::Future<std::optional<double>> CachedPreferenceStore::getDouble(std::string key) {
  return read<std::optional<double>>([&](const PreferenceValues& v) { return v.getDouble(key); });
}
toolkit::Future<std::optional<std::vector<std::string>>> CachedPreferenceStore::getStringList(std::string key) {
  return read<std::optional<std::vector<std::string>>>([&](const PreferenceValues& v) { return v.getStringList(key); });
}
toolkit::Future<bool> CachedPreferenceStore::containsKey(std::string key) {
  return read<bool>([&](const PreferenceValues& v) { return v.containsKey(key); });
}
toolkit::Future<std::vector<std::string>> CachedPreferenceStore::getKeys() {
  return read<std::vector<std::string>>([](const PreferenceValues& v) { return v.keys(); });
}

// A change may run later (see changeWait): it keeps its own copies.
toolkit::Future<void> CachedPreferenceStore::setString(std::string key, std::string value) {
  return change([key = std::move(key), value = std::move(value)](PreferenceValues& v) { v.setString(key, value); });
}
toolkit::Future<void> CachedPreferenceStore::setBool(std::string key, bool value) {
  return change([key = std::move(key), value](PreferenceValues& v) { v.setBool(key, value); });
}
toolkit::Future<void> CachedPreferenceStore::setInt(std::string key, int64_t value) {
  return change([key = std::move(key), value](PreferenceValues& v) { v.setInt(key, value); });
}
toolkit::Future<void> CachedPreferenceStore::setDouble(std::string key, double value) {
  return change([key = std::move(key), value](PreferenceValues& v) { v.setDouble(key, value); });
}
toolkit::Future<void> CachedPreferenceStore::setStringList(std::string key, std::vector<std::string> value) {
  return change([key = std::move(key), value = std::move(value)](PreferenceValues& v) { v.setStringList(key, value); });
}
toolkit::Future<void> CachedPreferenceStore::remove(std::string key) {
  return change([key = std::move(key)](PreferenceValues& v) { v.remove(key); });
}
toolkit::Future<void> CachedPreferenceStore::clear() {
  return change([](PreferenceValues& v) { v.clear(); });
}

// Saves one at a time on workers, each the newest snapshot handed over when it starts, so that
// no save puts older values over newer ones. The loop thread only hands a snapshot over: it
// never waits for a save under way. A save handed to a worker that has not taken its snapshot
// yet takes the newer one too, so at most one save waits behind the one under way.
struct FilePreferenceStore::Writer {
  std::shared_ptr<PreferenceFile> file;
  BeforeReplace beforeReplace;
  std::mutex saving;  // held by a worker across one save
  std::mutex mutex;   // the fields below; held only to hand a snapshot over or to take it
  uint64_t latest = 0;       // number of the newest snapshot handed over
  uint64_t written = 0;      // number of the snapshot in the file
  bool waitingSave = false;  // a save was handed to a worker and has not taken its snapshot
  PreferenceValues pending;  // kept after a failed save: the next one writes it
};

FilePreferenceStore::FilePreferenceStore(std::shared_ptr<PreferenceFile> file, PreferenceValues values,
                                         BeforeReplace beforeReplace)
    : CachedPreferenceStore(std::move(values)), file_(std::move(file)), writer_(std::make_shared<Writer>()) {
  writer_->file = file_;
  writer_->beforeReplace = std::move(beforeReplace);
}

toolkit::Future<std::shared_ptr<FilePreferenceStore>> FilePreferenceStore::open(std::filesystem::path file, LogFunction log,
                                                                                BeforeReplace beforeReplace) {
  auto work = [file = std::move(file), log = std::move(log), beforeReplace = std::move(beforeReplace)] {
    auto preferenceFile = std::make_shared<PreferenceFile>(file, log);
    auto values = preferenceFile->load();
    return std::make_shared<FilePreferenceStore>(preferenceFile, std::move(values), beforeReplace);
  };
  return toolkit::runBlocking(std::move(work));
}

toolkit::Future<std::shared_ptr<FilePreferenceStore>> FilePreferenceStore::openDefault(const Paths& paths, LogFunction log) {
  try {
    return open(PreferenceFile::defaultLocation(paths.roamingAppDataDir()), std::move(log));
  } catch (...) {
    return toolkit::Future<std::shared_ptr<FilePreferenceStore>>::error(std::current_exception());
  }
}

void FilePreferenceStore::saveNewest(Writer& writer) {
  std::lock_guard saving(writer.saving);
  PreferenceValues values;
  uint64_t newest;
  {
    std::lock_guard lock(writer.mutex);
    writer.waitingSave = false;
    if (writer.written >= writer.latest) return;  // the newest snapshot is already in the file
    values = writer.pending;
    newest = writer.latest;
  }
  writer.file->save(values, writer.beforeReplace);
  std::lock_guard lock(writer.mutex);
  if (newest > writer.written) writer.written = newest;
}

toolkit::Future<void> FilePreferenceStore::persist(PreferenceValues snapshot) {
  {
    std::lock_guard lock(writer_->mutex);
    writer_->pending = std::move(snapshot);
    ++writer_->latest;
    if (writer_->waitingSave && waitingSave_) return *waitingSave_;
    writer_->waitingSave = true;
  }
  // Not tied to the store's life: a change made just before the end still reaches the file.
  waitingSave_ = toolkit::runBlocking([writer = writer_] { saveNewest(*writer); });
  return *waitingSave_;
}

std::optional<toolkit::Future<void>> FilePreferenceStore::changeWait() {
  if (!file_->isUnreadable()) return std::nullopt;
  // One read at a time; the changes waiting on it go ahead in the order they were made.
  if (!reading_ || reading_->isCompleted()) reading_ = readAgain();
  return *reading_;
}

toolkit::Future<void> FilePreferenceStore::readAgain() {
  auto read = [file = file_] { return file->reload(); };
  std::optional<PreferenceValues> values = co_await toolkit::runBlocking(read, lifetime_.token());
  if (!values) throw PreferenceException("preferences not saved: " + file_->path().filename().string() + " exists but cannot be read");
  replaceValues(std::move(*values));
}

toolkit::Future<void> InMemoryPreferenceStore::persist(PreferenceValues) {
  ++writes_;
  if (failure_) return toolkit::Future<void>::error(std::make_exception_ptr(PreferenceException(*failure_)));
  return toolkit::Future<void>::value();
}

}  // namespace platform
