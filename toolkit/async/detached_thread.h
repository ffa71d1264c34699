// Starts work on a thread of its own that nobody joins.
#pragma once

#include <memory>
#include <type_traits>
#include <utility>

namespace toolkit {

namespace detail {
// Runs run(argument) on a new thread; throws std::system_error when no thread can be made.
void startDetached(void (*run)(void* argument), void* argument);
}  // namespace detail

// Use this, never std::thread::detach(): with mingw-w64's threads a std::thread detached at once
// is now and then never run (seen under Wine on a loaded machine), and whoever waits for its work
// waits for ever. `work` may be move-only; an exception escaping it ends the program, as with
// std::thread. Throws std::system_error when no thread can be made.
template <class F>
void startDetachedThread(F&& work) {
  using Work = std::decay_t<F>;
  auto owned = std::make_unique<Work>(std::forward<F>(work));
  detail::startDetached([](void* argument) { std::unique_ptr<Work>(static_cast<Work*>(argument))->operator()(); },
                        owned.get());
  owned.release();  // the thread owns it now
}

}  // namespace toolkit
