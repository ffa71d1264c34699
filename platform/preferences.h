// The application's key-value preference store: strings, booleans, integers, doubles and
// string lists. Reads answer from memory; every change is written to the store's file (one
// JSON file, written atomically) on a worker thread, and a failed write fails that change's
// future. Reading a value as the wrong type fails with PreferenceException.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "platform/preference_file.h"
#include "platform/preference_values.h"
#include "toolkit/async/future.h"
#include "toolkit/async/lifetime.h"

namespace platform {

class PreferenceStore {
 public:
  virtual ~PreferenceStore() = default;

  virtual toolkit::Future<std::optional<std::string>> getString(std::string key) = 0;
  virtual toolkit::Future<std::optional<bool>> getBool(std::string key) = 0;
  virtual toolkit::Future<std::optional<int64_t>> getInt(std::string key) = 0;
  virtual toolkit::Future<std::optional<double>> getDouble(std::string key) = 0;
  virtual toolkit::Future<std::optional<std::vector<std::string>>> getStringList(std::string key) = 0;

  virtual toolkit::Future<void> setString(std::string key, std::string value) = 0;
  virtual toolkit::Future<void> setBool(std::string key, bool value) = 0;
  virtual toolkit::Future<void> setInt(std::string key, int64_t value) = 0;
  virtual toolkit::Future<void> setDouble(std::string key, double value) = 0;
  virtual toolkit::Future<void> setStringList(std::string key, std::vector<std::string> value) = 0;

  virtual toolkit::Future<void> remove(std::string key) = 0;
  virtual toolkit::Future<bool> containsKey(std::string key) = 0;
  virtual toolkit::Future<std::vector<std::string>> getKeys() = 0;
  virtual toolkit::Future<void> clear() = 0;

  // The store's file is there but could not be read: it holds none of the stored values, and no
  // change is saved until the file reads again.
  virtual bool unreadable() const { return false; }
};

// Keeps the values in memory and hands every change to persist(). The base of both stores.
class CachedPreferenceStore : public PreferenceStore {
 public:
  toolkit::Future<std::optional<std::string>> getString(std::string key) override;
  toolkit::Future<std::optional<bool>> getBool(std::string key) override;
  toolkit::Future<std::optional<int64_t>> getInt(std::string key) override;
  toolkit::Future<std::optional<double>> getDouble(std::string key) override;
  toolkit::Future<std::optional<std::vector<std::string>>> getStringList(std::string key) override;
  toolkit::Future<void> setString(std::string key, std::string value) override;
  toolkit::Future<void> setBool(std::string key, bool value) override;
  toolkit::Future<void> setInt(std::string key, int64_t value) override;
  toolkit::Future<void> setDouble(std::string key, double value) override;
  toolkit::Future<void> setStringList(std::string key, std::vector<std::string> value) override;
  toolkit::Future<void> remove(std::string key) override;
  toolkit::Future<bool> containsKey(std::string key) override;
  toolkit::Future<std::vector<std::string>> getKeys() override;
  toolkit::Future<void> clear() override;

 protected:
  explicit CachedPreferenceStore(PreferenceValues initial);
  // Saves a snapshot of the values after a change.
  virtual toolkit::Future<void> persist(PreferenceValues snapshot) = 0;
  // None when a change may go ahead now; else what it waits for first (a failure fails it and
  // leaves the values unchanged).
  virtual std::optional<toolkit::Future<void>> changeWait() { return std::nullopt; }
  // Puts `values` in place of every value held.
  void replaceValues(PreferenceValues values);

 private:
  using Change = std::function<void(PreferenceValues&)>;
  toolkit::Future<void> change(Change apply);
  toolkit::Future<void> applyAndPersist(const Change& apply);
  toolkit::Future<void> changeAfter(toolkit::Future<void> wait, Change apply);
  template <class T, class F>
  toolkit::Future<T> read(F&& get);

  std::mutex mutex_;
  PreferenceValues values_;
};

// The store over its JSON file. While the file is there but cannot be read, the store holds no
// values and every change fails (the file is left as it is); the first change after the file
// reads again takes its values and goes ahead.
class FilePreferenceStore : public CachedPreferenceStore {
 public:
  // Runs on the worker thread in every save, before the written file replaces the old one.
  using BeforeReplace = std::function<void()>;

  // Reads the file on a worker thread (see PreferenceFile::load for a missing or corrupt file).
  static toolkit::Future<std::shared_ptr<FilePreferenceStore>> open(std::filesystem::path file, LogFunction log = {},
                                                                     BeforeReplace beforeReplace = {});
  // The file "<roaming application data>/Quorvel/preferences.json".
  static toolkit::Future<std::shared_ptr<FilePreferenceStore>> openDefault(const Paths& paths, LogFunction log = {});

  FilePreferenceStore(std::shared_ptr<PreferenceFile> file, PreferenceValues values, BeforeReplace beforeReplace = {});
  const std::filesystem::path& path() const { return file_->path(); }
  bool unreadable() const override { return file_->isUnreadable(); }

 protected:
  toolkit::Future<void> persist(PreferenceValues snapshot) override;
  std::optional<toolkit::Future<void>> changeWait() override;

 private:
  struct Writer;
  static void saveNewest(Writer& writer);
  toolkit::Future<void> readAgain();
  std::shared_ptr<PreferenceFile> file_;
  std::shared_ptr<Writer> writer_;
  std::optional<toolkit::Future<void>> waitingSave_;  // the save last handed to a worker
  std::optional<toolkit::Future<void>> reading_;  // the read of an unreadable file under way
  toolkit::Lifetime lifetime_;
};

// Values in memory only, answered at once: for tests. failWrites makes later changes fail (the
// value in memory still changes, as with a failed file write).
class InMemoryPreferenceStore : public CachedPreferenceStore {
 public:
  InMemoryPreferenceStore() : CachedPreferenceStore(PreferenceValues()) {}
  explicit InMemoryPreferenceStore(PreferenceValues initial) : CachedPreferenceStore(std::move(initial)) {}
  void failWrites(std::optional<std::string> message) { failure_ = std::move(message); }
  int writes() const { return writes_; }

 protected:
  toolkit::Future<void> persist(PreferenceValues snapshot) override;

 private:
  std::optional<std::string> failure_;
  int writes_ = 0;
};

}  // namespace platform
