/*
 * Stores a text by protecting it and then encoding it in Base64, and reads it by undoing the two
 * steps in reverse. A stored text that starts with a brace is taken as plain JSON and goes through
 * write() before it is returned.
 */
#include "lib/account/protected_preference.h"

#include "lib/utils/base64.h"
#include "lib/utils/format_error.h"
#include "lib/utils/text.h"

namespace app {

ProtectedPreference::ProtectedPreference(std::shared_ptr<platform::PreferenceStore> preferences,
                                         std::shared_ptr<platform::DataProtection> protection, std::string key)
    : preferences_(std::move(preferences)), protection_(std::move(protection)), key_(std::move(key)) {}

toolkit::Future<std::optional<std::string>> ProtectedPreference::read() {
  auto stored = co_await preferences_->getString(key_);
  if (!stored) co_return std::nullopt;
  // A brace is not in the Base64 alphabet, so a protected value cannot be taken for plain JSON.
  if (startsWith(trimAscii(*stored), "{")) {
    std::string plain = *stored;
    // The rewrite is waited for, so a failure to protect or store the text fails the read as well.
    co_await write(plain);
    co_return plain;
  }
  std::string bytes;
  try {
    bytes = base64Decode(*stored);
  } catch (const std::exception&) {
    throw FormatError("The stored value is neither protected nor JSON");
  }
  std::string plain;
  try {
    plain = co_await protection_->unprotect(bytes);
  } catch (const std::exception&) {
    throw FormatError("The stored value cannot be unprotected");
  }
  co_return plain;
}

toolkit::Future<void> ProtectedPreference::write(std::string plain) {
  // Its own copies: the write ends even when the preference's owner has gone meanwhile.
  std::shared_ptr<platform::PreferenceStore> preferences = preferences_;
  const std::string key = key_;
  // Protecting comes first, so when it fails the stored value is left as it was.
  std::string sealed = co_await protection_->protect(std::move(plain));
  co_await preferences->setString(key, base64Encode(sealed));
}

toolkit::Future<void> ProtectedPreference::remove() { return preferences_->remove(key_); }

}  // namespace app
