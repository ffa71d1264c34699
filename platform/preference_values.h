// The typed values of the preference store, kept as one JSON object: strings, booleans, 64-bit
// integers, doubles and lists of strings. Values of other shapes found in the file are kept as
// they are, but reading them with a typed getter fails.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/errors.h"

namespace platform {

// Failure of a preference operation: a value read as the wrong type, or the file not written.
class PreferenceException : public PlatformException {
 public:
  using PlatformException::PlatformException;
};

class PreferenceValues {
 public:
  PreferenceValues() : values_(nlohmann::json::object()) {}
  explicit PreferenceValues(nlohmann::json object);

  // None when the key is missing; PreferenceException when it holds another type. An integer
  // reads as a double too.
  std::optional<std::string> getString(const std::string& key) const;
  std::optional<bool> getBool(const std::string& key) const;
  std::optional<int64_t> getInt(const std::string& key) const;
  std::optional<double> getDouble(const std::string& key) const;
  std::optional<std::vector<std::string>> getStringList(const std::string& key) const;

  void setString(const std::string& key, const std::string& value) { values_[key] = value; }
  void setBool(const std::string& key, bool value) { values_[key] = value; }
  void setInt(const std::string& key, int64_t value) { values_[key] = value; }
  // Non-finite doubles cannot be stored in JSON: PreferenceException.
  void setDouble(const std::string& key, double value);
  void setStringList(const std::string& key, const std::vector<std::string>& value) { values_[key] = value; }

  bool remove(const std::string& key) { return values_.erase(key) > 0; }
  bool containsKey(const std::string& key) const { return values_.contains(key); }
  std::vector<std::string> keys() const;
  void clear() { values_ = nlohmann::json::object(); }

  const nlohmann::json& json() const { return values_; }

 private:
  const nlohmann::json* find(const std::string& key) const;
  nlohmann::json values_;
};

}  // namespace platform
