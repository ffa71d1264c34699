// The chat between the signed-in user and the service's staff: loads the user's support
// thread when it opens, asks for new messages every 3 seconds, sends the user's messages and
// shows both sides as bubbles. Signed out, it offers the two ways of signing in instead. It owns
// its support client for as long as it is open.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "lib/account/support_message.h"
#include "toolkit/async/future.h"
#include "toolkit/async/timer.h"
#include "toolkit/widgets/framework.h"
#include "toolkit/widgets/scroll.h"
#include "toolkit/widgets/text_editing.h"

namespace app {

class SupportService;

inline constexpr toolkit::Duration kSupportPollInterval{3000};
inline constexpr toolkit::Duration kSupportFollowUpDelay{700};

class SupportChatScreen : public toolkit::StatefulWidget {
 public:
  SupportChatScreen() = default;
  std::unique_ptr<toolkit::StateBase> createState() const override;
};

class SupportChatScreenState : public toolkit::State<SupportChatScreen> {
 public:
  SupportChatScreenState();
  ~SupportChatScreenState() override;
  void initState() override;
  void dispose() override;
  toolkit::WidgetRef build(toolkit::BuildContext& context) override;

  const std::vector<SupportMessage>& messages() const { return messages_; }
  int64_t lastId() const { return lastId_; }
  const std::optional<std::string>& error() const { return error_; }
  bool syncing() const { return syncing_; }

 private:
  toolkit::Future<void> open();
  toolkit::Future<void> synchronize(bool initial);
  toolkit::Future<void> send();
  std::optional<std::string> accessToken();
  // Drops the messages of another account than the one signed in now.
  void followAccount();
  void merge(const std::vector<SupportMessage>& received);
  void scrollToBottomSoon();
  void log(const std::string& line);
  toolkit::WidgetRef signInBlock(toolkit::BuildContext& context);
  toolkit::WidgetRef inputBar(toolkit::BuildContext& context);
  toolkit::WidgetRef errorStrip(toolkit::BuildContext& context);

  std::unique_ptr<SupportService> service_;
  toolkit::TextEditingController input_;
  toolkit::ScrollController scroll_;
  toolkit::Timer poll_;
  toolkit::Timer followUp_;
  bool loading_ = true;
  bool sending_ = false;
  bool syncing_ = false;
  std::vector<SupportMessage> messages_;  // sorted by id
  std::set<int64_t> seenIds_;
  int64_t lastId_ = 0;
  std::optional<std::string> error_;
  // The account the messages above belong to.
  std::optional<std::string> messagesAccount_;
};

// "HH:mm" of a message's time in local time.
std::string supportMessageTime(const DateTime& createdAt);

}  // namespace app
