// An observable object: listeners are called, in the order they were added, on every change.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace toolkit {

class ChangeNotifier {
 public:
  using ListenerId = std::size_t;

  ChangeNotifier() = default;
  virtual ~ChangeNotifier() = default;
  ChangeNotifier(const ChangeNotifier&) = delete;
  ChangeNotifier& operator=(const ChangeNotifier&) = delete;

  ListenerId addListener(std::function<void()> listener) {
    listeners_.push_back({++lastId_, std::make_shared<std::function<void()>>(std::move(listener))});
    return lastId_;
  }
  void removeListener(ListenerId id) {
    std::erase_if(listeners_, [id](const Entry& e) { return e.id == id; });
  }
  bool hasListeners() const { return !listeners_.empty(); }
  // Releases the listeners; later notifications reach nobody.
  virtual void dispose() { listeners_.clear(); }

 protected:
  void notifyListeners() {
    auto snapshot = listeners_;
    for (const auto& entry : snapshot) (*entry.fn)();
  }

 private:
  struct Entry {
    ListenerId id;
    std::shared_ptr<std::function<void()>> fn;
  };
  std::vector<Entry> listeners_;
  ListenerId lastId_ = 0;
};

}  // namespace toolkit
