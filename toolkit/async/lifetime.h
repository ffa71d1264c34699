#pragma once

#include <memory>

namespace toolkit {

// A token that tells whether its owner still lives. A default token has no owner and is always
// alive. Safe to copy to and check from any thread.
class LifetimeToken {
 public:
  LifetimeToken() = default;
  explicit LifetimeToken(std::weak_ptr<const void> flag) : flag_(std::move(flag)), bound_(true) {}
  bool alive() const { return !bound_ || !flag_.expired(); }

 private:
  std::weak_ptr<const void> flag_;
  bool bound_ = false;
};

// Held by an owner (a widget state, a service); its tokens die with it or at end().
class Lifetime {
 public:
  Lifetime() : flag_(std::make_shared<int>(0)) {}
  Lifetime(const Lifetime&) = delete;
  Lifetime& operator=(const Lifetime&) = delete;

  LifetimeToken token() const { return LifetimeToken(std::weak_ptr<const void>(flag_)); }
  void end() { flag_.reset(); }
  bool alive() const { return flag_ != nullptr; }

 private:
  std::shared_ptr<const int> flag_;
};

}  // namespace toolkit
