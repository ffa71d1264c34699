#pragma once

#include <memory>
#include <string>
#include <utility>

namespace toolkit {

// Identifies a widget among its siblings. Value keys compare by their text; global keys by
// identity (see GlobalKey in toolkit/widgets). An empty key means "no key".
class Key {
 public:
  Key() = default;
  explicit Key(std::string value) : value_(std::move(value)), present_(true) {}
  Key(const char* value) : Key(std::string(value)) {}

  bool empty() const { return !present_; }
  const std::string& value() const { return value_; }
  bool isGlobal() const { return identity_ != nullptr; }
  const std::shared_ptr<void>& identity() const { return identity_; }
  bool operator==(const Key& other) const {
    return present_ == other.present_ && identity_ == other.identity_ && value_ == other.value_;
  }

 protected:
  std::string value_;
  bool present_ = false;
  std::shared_ptr<void> identity_;
};

}  // namespace toolkit
