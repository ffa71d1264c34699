// The failure of every reader of outside text (links, JSON, Base64, dates). Its message names
// what was wrong, never the text that was read.
#pragma once

#include <stdexcept>
#include <string>

namespace app {

class FormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace app
