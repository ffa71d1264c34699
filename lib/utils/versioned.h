// A value that counts its changes: every write goes through assignment or edit(), and each raises
// version(). Whoever keeps something worked out from the value compares versions, not values.
#pragma once

#include <cstdint>
#include <utility>

namespace app {

template <class T>
class Versioned {
 public:
  Versioned() = default;

  const T& get() const { return value_; }
  operator const T&() const { return value_; }
  const T* operator->() const { return &value_; }
  auto begin() const { return value_.begin(); }
  auto end() const { return value_.end(); }

  Versioned& operator=(T value) {
    value_ = std::move(value);
    ++version_;
    return *this;
  }
  // For a change in place; do not keep the reference past the change.
  T& edit() {
    ++version_;
    return value_;
  }
  uint64_t version() const { return version_; }

 private:
  T value_{};
  uint64_t version_ = 0;
};

}  // namespace app
