// Failures of the update download and installation. Their texts are logged, never shown; they
// name no address.
#pragma once

#include <exception>
#include <stdexcept>

#include "lib/utils/format_error.h"

namespace app {

// The download ended because the updater was cancelled.
class UpdateCancelled : public std::exception {
 public:
  const char* what() const noexcept override { return "update cancelled"; }
};

// Content that is not what it should be: a manifest, an entry, a digest.
class UpdateFormatError : public FormatError {
 public:
  using FormatError::FormatError;
};

// A value of the wrong JSON type in a manifest.
class UpdateTypeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file-system state that stops the update.
class UpdateFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An answer with a status other than 200, or an address the updater does not fetch from.
class UpdateHttpError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace app
