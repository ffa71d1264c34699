/*
 * Reads and writes typed values in one JSON object. The getters share find(): a null pointer
 * becomes nullopt, and a value of another type ends in wrongType(), so a caller can tell a missing
 * key from a wrong one.
 */
#include "platform/preference_values.h"

#include <cmath>

namespace platform {
namespace {
[[noreturn]] void wrongType(const std::string& key, const char* wanted) {
  throw PreferenceException("preference \"" + key + "\" is not a " + wanted);
}
}  // namespace

PreferenceValues::PreferenceValues(nlohmann::json object) : values_(std::move(object)) {
  // Anything else, such as null or an array, becomes an empty object, since access by key needs an
  // object.
  if (!values_.is_object()) values_ = nlohmann::json::object();
}

const nlohmann::json* PreferenceValues::find(const std::string& key) const {
  auto it = values_.find(key);
  // The pointer leads into values_ and holds only until that is changed.
  return it == values_.end() ? nullptr : &*it;
}

std::optional<std::string> PreferenceValues::getString(const std::string& key) const {
  const auto* v = find(key);
  if (!v) return std::nullopt;
  if (!v->is_string()) wrongType(key, "string");
  return v->get<std::string>();
}

std::optional<bool> PreferenceValues::getBool(const std::string& key) const {
  const auto* v = find(key);
  if (!v) return std::nullopt;
  if (!v->is_boolean()) wrongType(key, "bool");
  return v->get<bool>();
}

std::optional<int64_t> PreferenceValues::getInt(const std::string& key) const {
  const auto* v = find(key);
  if (!v) return std::nullopt;
  // A number written as 3.0 is a float and fails here, while getDouble takes both 3 and 3.0.
  if (!v->is_number_integer()) wrongType(key, "int");
  // Without this check 9223372036854775808, one above INT64_MAX, would come out negative.
  if (v->is_number_unsigned() && v->get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) wrongType(key, "int");
  return v->get<int64_t>();
}

std::optional<double> PreferenceValues::getDouble(const std::string& key) const {
  const auto* v = find(key);
  if (!v) return std::nullopt;
  if (!v->is_number()) wrongType(key, "double");
  return v->get<double>();
}

std::optional<std::vector<std::string>> PreferenceValues::getStringList(const std::string& key) const {
  const auto* v = find(key);
  if (!v) return std::nullopt;
  if (!v->is_array()) wrongType(key, "string list");
  std::vector<std::string> out;
  for (const auto& item : *v) {
    // One item of another type fails the whole list; no partial list is returned.
    if (!item.is_string()) wrongType(key, "string list");
    out.push_back(item.get<std::string>());
  }
  return out;
}

void PreferenceValues::setDouble(const std::string& key, double value) {
  if (!std::isfinite(value)) throw PreferenceException("preference \"" + key + "\": a double must be finite");
  values_[key] = value;
}

std::vector<std::string> PreferenceValues::keys() const {
  std::vector<std::string> out;
  for (auto it = values_.begin(); it != values_.end(); ++it) out.push_back(it.key());
  return out;
}

}  // namespace platform
