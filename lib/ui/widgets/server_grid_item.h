// One server of the home grid as a card: its flag or emoji (else its protocol's icon), its name
// scrolling when long, its last latency, a favourite star and two small buttons. A tap selects
// the server and, while connected to another one, switches the connection to it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "lib/subscriptions/protocols/protocol_config.h"
#include "lib/ui/l10n/app_localizations.h"
#include "toolkit/material/theme.h"
#include "toolkit/widgets/framework.h"

namespace app {

class XrayProvider;

// The fixed hint shown instead of a latency test while connected (the same in both languages).
inline constexpr char kPingWhileConnectedHint[] = "Для лучшего результата выключите VPN перед проверкой пинга";

// "—" for no value, else "<n> ms" in the interface's language.
std::string latencyText(const AppLocalizations& l10n, std::optional<int> latency);
// Green below 100 ms, amber below 300 ms, red from 300 ms, in the theme's tones for text.
toolkit::Color latencyColor(int latency, const toolkit::ThemeData& theme);

struct ServerGridItemOptions {
  // Opens the server's details (a long press or the details button); none: nothing opens.
  std::function<void(toolkit::BuildContext&, const ProtocolConfigPtr&)> onOpenDetails;
  // Where flag images come from; empty: the build's setting.
  std::string emojiServiceBase;
};

class ServerGridItem : public toolkit::StatefulWidget {
 public:
  // Keyed by the configuration's id, so its state follows the server when the grid re-orders.
  explicit ServerGridItem(ProtocolConfigPtr config, ServerGridItemOptions options = {});
  std::unique_ptr<toolkit::StateBase> createState() const override;

  ProtocolConfigPtr config;
  ServerGridItemOptions options;
};

class ServerGridItemState : public toolkit::State<ServerGridItem> {
 public:
  toolkit::WidgetRef build(toolkit::BuildContext& context) override;
  bool testing() const { return testing_; }

 private:
  void onTap(XrayProvider& provider);
  toolkit::Future<void> testLatency(XrayProvider& provider);

  bool testing_ = false;
};

}  // namespace app
