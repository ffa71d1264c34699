// One message of the support chat.
#pragma once

#include <cstdint>
#include <string>

#include "lib/utils/date_time.h"
#include "lib/utils/json_fields.h"

namespace app {

struct SupportMessage {
  int64_t id = 0;
  std::string sender;
  std::string text;
  DateTime createdAt;

  // Throws FormatError when "id" is not a number.
  static SupportMessage fromJson(const Json& object);
  bool isFromUser() const { return sender == "user"; }
};

// A value's text form: a text as it is, null or missing as "", others as JSON.
std::string jsonTextForm(const Json* value);

}  // namespace app
