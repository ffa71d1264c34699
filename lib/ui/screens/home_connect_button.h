// The home tab's connection controls: the round connect button with its pulsing ring, the
// smart-connect row and the card of the connected server.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "lib/subscriptions/protocols/protocol_config.h"
#include "toolkit/widgets/animation.h"
#include "toolkit/widgets/framework.h"

namespace app {

class XrayProvider;

inline constexpr toolkit::Color kConnectedColor{0xFF34C759};
inline constexpr toolkit::Color kConnectingColor{0xFFFF9500};
inline constexpr toolkit::Color kDisconnectedColor{0xFFFF3B30};
inline constexpr toolkit::Duration kRingPeriod{900};

inline constexpr char kShieldOkImage[] = "assets/images/shield_ok.png";
inline constexpr char kShieldBadImage[] = "assets/images/shield_bad.png";

// What the button shows and does for the connection as it stands.
struct ConnectButtonState {
  bool enabled = false;
  bool inactive = false;
  std::string labelKey;
};

// `candidate`: there are servers and the subscription, if it has figures, is in force.
ConnectButtonState connectButtonState(bool candidate, bool connected, bool connecting);

class ConnectOrbButton : public toolkit::StatefulWidget {
 public:
  ConnectOrbButton(bool connected, bool connecting, bool inactive, bool enabled, std::string label,
                   std::function<void()> onPressed)
      : StatefulWidget(toolkit::Key("connect-button")),
        connected(connected),
        connecting(connecting),
        inactive(inactive),
        enabled(enabled),
        label(std::move(label)),
        onPressed(std::move(onPressed)) {}
  std::unique_ptr<toolkit::StateBase> createState() const override;

  bool connected, connecting, inactive, enabled;
  std::string label;
  std::function<void()> onPressed;
};

class ConnectOrbButtonState : public toolkit::State<ConnectOrbButton> {
 public:
  void initState() override;
  void didUpdateWidget(const ConnectOrbButton& oldWidget) override;
  void dispose() override;
  toolkit::WidgetRef build(toolkit::BuildContext& context) override;

  const toolkit::AnimationController& ring() const { return *ring_; }
  // 0.7 to 1.3 while connecting, else 1.
  double pulse() const;

 private:
  std::unique_ptr<toolkit::AnimationController> ring_;
  toolkit::ListenerId ringListener_ = 0;
};

// The switch and help of smart connect.
class SmartConnectRow : public toolkit::StatelessWidget {
 public:
  SmartConnectRow() : StatelessWidget(toolkit::Key("smart-connect-row")) {}
  toolkit::WidgetRef build(toolkit::BuildContext& context) const override;
};

// "Connected" and the server's name (or "server" for an empty one).
class ConnectedServerCard : public toolkit::StatelessWidget {
 public:
  explicit ConnectedServerCard(ProtocolConfigPtr server, std::string emojiServiceBase = {})
      : StatelessWidget(toolkit::Key("connected-server-card")),
        server(std::move(server)),
        emojiServiceBase(std::move(emojiServiceBase)) {}
  toolkit::WidgetRef build(toolkit::BuildContext& context) const override;

  ProtocolConfigPtr server;
  std::string emojiServiceBase;
};

}  // namespace app
