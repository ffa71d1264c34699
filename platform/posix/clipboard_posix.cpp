/*
 * Each call makes a separate InMemoryClipboard, owned by its callers.
 */
#include "platform/clipboard.h"

namespace platform {

std::shared_ptr<Clipboard> createClipboard() { return std::make_shared<InMemoryClipboard>(); }

}  // namespace platform
