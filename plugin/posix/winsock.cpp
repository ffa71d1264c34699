#include "plugin/winsock.h"

namespace quorvel {

void EnsureWinsock() {}

}  // namespace quorvel
