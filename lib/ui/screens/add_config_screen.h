// Adds one pasted share link, or any other subscription address, as a subscription of its own
// with an optional name. Pushed without arguments by the home tab's add sheet and empty state and
// by the subscription list's add menu; it closes itself once the subscription is stored, and
// stays, saying why, when what was pasted gave no server.
#pragma once

#include <string>
#include <string_view>

#include "toolkit/widgets/framework.h"

namespace app {

// "Manual Config" for a share link (a lower-case "vmess://", "vless://", "trojan://" or "ss://"),
// else "Manual Subscription".
std::string defaultConfigName(std::string_view address);

// The name an add gets: the trimmed name, or the default one when that is empty.
std::string configNameFor(std::string_view address, std::string_view name);

// The line logged for an add: the address's scheme and nothing else of it.
std::string addConfigLogLine(std::string_view address);

class AddConfigScreen : public toolkit::StatefulWidget {
 public:
  explicit AddConfigScreen(toolkit::Key key = {}) : StatefulWidget(std::move(key)) {}
  std::unique_ptr<toolkit::StateBase> createState() const override;
};

}  // namespace app
