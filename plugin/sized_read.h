// The size-then-fetch pattern of the system's table reads, repeated while the table grew between
// the size query and the fetch.
#pragma once

#include <cstdint>
#include <vector>

#include "plugin/route_table.h"

namespace quorvel {

inline constexpr int kMaxTableFetchAttempts = 8;

// fetch(data, &size) answers the system's result; data null asks for the size. too_small is the
// result that means "buffer too small, size updated". On success buffer holds the table.
template <typename Row, typename Fetch>
TableRead<Row> ReadSized(uint32_t too_small, Fetch fetch, std::vector<unsigned char>& buffer) {
  TableRead<Row> read;
  unsigned long size = 0;
  uint32_t result = fetch(nullptr, &size);
  if (result != too_small || size == 0) {
    read.failure = TableRead<Row>::Failure::kSizing;
    read.error = result;
    return read;
  }
  for (int attempt = 0; attempt < kMaxTableFetchAttempts; ++attempt) {
    buffer.assign(size, 0);
    result = fetch(buffer.data(), &size);
    if (result != too_small) break;
  }
  if (result != 0) {
    read.failure = TableRead<Row>::Failure::kFetch;
    read.error = result;
  }
  return read;
}

}  // namespace quorvel
