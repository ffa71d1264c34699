// Signing in with a one-time code that the service's Telegram bot sends: the user types a
// Telegram id, asks for a code, types the code and signs in. Works through the account state.
#pragma once

#include <string>

#include "toolkit/async/future.h"
#include "toolkit/widgets/framework.h"

namespace app {

// Shows the dialog on the nearest navigator of `context`; completes once it has closed. A
// successful sign-in closes it; its result is the account state's new user.
toolkit::Future<void> showTelegramLoginDialog(toolkit::BuildContext& context);

// The string table key of a Telegram sign-in failure code.
std::string telegramErrorKey(const std::string& code);

}  // namespace app
