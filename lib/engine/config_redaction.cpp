/*
 * Masks credential values by key name throughout the outbounds of a copied document; the caller's
 * document and the other sections stay as they are.
 */
#include "lib/engine/config_redaction.h"

#include <array>
#include <string_view>

namespace app {
namespace {

bool isCredentialKey(std::string_view key) {
  static constexpr std::array<std::string_view, 7> kKeys = {"id", "password", "pass", "user", "uuid", "psk", "secret"};
  for (auto k : kKeys) {
    if (k == key) return true;
  }
  return false;
}

void redactInPlace(Json& value) {
  if (value.is_object()) {
    for (auto it = value.begin(); it != value.end(); ++it) {
      // A credential key that holds an object or array is searched instead of masked, which keeps
      // the document's structure readable.
      if (isCredentialKey(it.key()) && !it.value().is_object() && !it.value().is_array()) {
        it.value() = "***";
      } else {
        redactInPlace(it.value());
      }
    }
  } else if (value.is_array()) {
    for (auto& element : value) redactInPlace(element);
  }
}

}  // namespace

Json redactCredentials(const Json& document) {
  Json copy = document;
  if (copy.is_object() && copy.contains("outbounds")) redactInPlace(copy["outbounds"]);
  return copy;
}

}  // namespace app
