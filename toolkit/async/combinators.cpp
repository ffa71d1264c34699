/*
 * Builds a future that a timer on the current loop completes.
 */
#include "toolkit/async/combinators.h"

namespace toolkit {

Future<void> delay(Duration duration) {
  auto link = detail::requireLoop();
  Completer<void> done;
  link->postDelayed(duration, [done] {
    if (!done.isCompleted()) done.complete();
  });
  return done.future();
}

}  // namespace toolkit
