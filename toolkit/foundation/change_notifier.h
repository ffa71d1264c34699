#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace toolkit {

using ListenerId = std::uint64_t;

// Something listeners can watch. A listener is identified by the id addListener returns.
class Listenable {
 public:
  virtual ~Listenable() = default;
  virtual ListenerId addListener(std::function<void()> listener) = 0;
  virtual void removeListener(ListenerId id) = 0;
};

// Notifies its listeners in the order they were added. Inside a notification a listener may add
// or remove listeners (removed ones are not called any more in that round, added ones only from
// the next) and may notify again (a nested round).
class ChangeNotifier : public Listenable {
 public:
  using ListenerId = ::toolkit::ListenerId;

  ChangeNotifier() = default;
  ChangeNotifier(const ChangeNotifier&) = delete;
  ChangeNotifier& operator=(const ChangeNotifier&) = delete;
  ~ChangeNotifier() override = default;

  ListenerId addListener(std::function<void()> listener) override;
  void removeListener(ListenerId id) override;
  bool hasListeners() const;
  void notifyListeners();
  // Drops every listener; later notifications reach nobody.
  virtual void dispose();
  bool isDisposed() const { return disposed_; }

 private:
  struct Entry {
    ListenerId id;
    std::function<void()> fn;
    bool removed = false;
  };
  std::vector<Entry> listeners_;
  ListenerId nextId_ = 1;
  int notifying_ = 0;
  bool disposed_ = false;
};

// Holds one value and notifies when it changes.
template <class T>
class ValueNotifier : public ChangeNotifier {
 public:
  explicit ValueNotifier(T value) : value_(std::move(value)) {}
  const T& value() const { return value_; }
  void setValue(T value) {
    if (value_ == value) return;
    value_ = std::move(value);
    notifyListeners();
  }

 private:
  T value_;
};

}  // namespace toolkit
