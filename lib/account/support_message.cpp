/*
 * Reads a chat message strictly in its id and leniently in the rest: the texts go through
 * jsonTextForm(), which the news entries share, and an unreadable date does not reject the
 * message.
 */
#include "lib/account/support_message.h"

#include <cmath>

#include "lib/utils/format_error.h"

namespace app {

std::string jsonTextForm(const Json* value) {
  if (value == nullptr || value->is_null()) return "";
  if (value->is_string()) return value->get<std::string>();
  return dumpCompact(*value);
}

SupportMessage SupportMessage::fromJson(const Json& object) {
  SupportMessage m;
  const Json* id = presentField(object, "id");
  if (id == nullptr || !id->is_number()) throw FormatError("\"id\" is not a number");
  if (id->is_number_float()) {
    const double v = std::trunc(id->get<double>());
    // The bound stays below the int64_t maximum of about 9.22e18, so the cast is defined: 7.9
    // becomes 7, while infinity and NaN throw.
    if (!std::isfinite(v) || std::fabs(v) > 9.2e18) throw FormatError("\"id\" is not a number in range");
    m.id = static_cast<int64_t>(v);
  } else {
    m.id = id->get<int64_t>();
  }
  m.sender = jsonTextForm(presentField(object, "sender"));
  m.text = jsonTextForm(presentField(object, "text"));
  const Json* created = presentField(object, "created_at");
  auto parsed = created ? DateTime::tryParse(jsonTextForm(created)) : std::nullopt;
  // Without a readable time the moment of reading stands in, so reading the same message twice can
  // give two times.
  m.createdAt = parsed ? *parsed : DateTime::now();
  return m;
}

}  // namespace app
