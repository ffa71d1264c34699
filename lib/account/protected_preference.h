// A preference whose text is kept protected for the current user (Base64 of the protected
// bytes). A plain JSON text left by an earlier version is still read, and rewritten protected
// at once.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/preferences.h"
#include "platform/data_protection.h"
#include "toolkit/async/future.h"

namespace app {

class ProtectedPreference {
 public:
  ProtectedPreference(std::shared_ptr<platform::PreferenceStore> preferences, std::shared_ptr<platform::DataProtection> protection,
                      std::string key);

  // None when nothing is stored. Throws FormatError (quoting nothing) when the stored value
  // cannot be unprotected; store failures pass on.
  toolkit::Future<std::optional<std::string>> read();
  toolkit::Future<void> write(std::string plain);
  toolkit::Future<void> remove();
  const std::string& key() const { return key_; }

 private:
  std::shared_ptr<platform::PreferenceStore> preferences_;
  std::shared_ptr<platform::DataProtection> protection_;
  std::string key_;
};

}  // namespace app
