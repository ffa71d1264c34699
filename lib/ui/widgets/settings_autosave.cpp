/*
 * Runs delayed saves one at a time and reports how they ended through the application's message
 * bar. A schedule starts a timer whose end calls run; run awaits the screen's save, repeats it if
 * another request came in meanwhile, then re-applies the settings to the connection. What a pass
 * needs sits in a shared Core, so a pass can outlive its SettingsAutosave. attach has to come
 * before the first save that stores a change, because the re-apply takes the provider, host and
 * texts from there.
 */
#include "lib/ui/widgets/settings_autosave.h"

#include <stdexcept>

#include "lib/engine/xray_provider.h"
#include "lib/ui/widgets/failure_message.h"
#include "lib/utils/app_log.h"
#include "lib/utils/plugin_channel.h"
#include "native/constants.h"
#include "toolkit/widgets/basic.h"

namespace app {

using toolkit::BuildContext;
using toolkit::Duration;
using toolkit::Future;

// The lifetime token is taken together with the pointer; messenger() checks it before handing the
// pointer out, so a late message is dropped once the host is gone.
SettingsMessageHost SettingsMessageHost::of(BuildContext& context) {
  SettingsMessageHost host;
  host.messenger_ = &toolkit::ScaffoldMessenger::of(context);
  host.token_ = host.messenger_->lifetime();
  return host;
}

void SettingsMessageHost::show(const std::string& text, toolkit::SnackBarKind kind) const {
  if (auto* host = messenger()) showSettingsMessage(*host, text, kind);
}

void SettingsMessageHost::queue(const std::string& text, toolkit::SnackBarKind kind) const {
  if (auto* host = messenger())
    host->showSnackBar({.content = toolkit::Text(text), .kind = kind, .duration = messageDuration(kind)});
}

void SettingsMessageHost::showFailure(const std::string& text) const { show(text, toolkit::SnackBarKind::failure); }

void SettingsMessageHost::queueFailure(const std::string& text) const { queue(text, toolkit::SnackBarKind::failure); }

void showSettingsMessage(toolkit::ScaffoldMessengerState& messenger, const std::string& message,
                         toolkit::SnackBarKind kind) {
  messenger.replaceSnackBar({.content = toolkit::Text(message), .kind = kind, .duration = messageDuration(kind)});
}

// Rethrowing is the way to look inside an exception_ptr. The match is on the exact message text,
// so the constant and the plugin's message must stay the same. A null pointer or another exception
// type gives false.
bool isUnreadableSettingsFile(const std::exception_ptr& failure) {
  try {
    if (failure) std::rethrow_exception(failure);
  } catch (const PlatformChannelException& e) {
    return e.message() == quorvel::kSettingsUnreadable;
  } catch (...) {
  }
  return false;
}

std::string settingsErrorText(const AppLocalizations& localizations, const std::exception_ptr& failure) {
  return localizations.tr(isUnreadableSettingsFile(failure) ? "settings.fileUnreadable" : "settings.saveFailed");
}

std::string settingsLoadErrorText(const AppLocalizations& localizations, const std::exception_ptr& failure) {
  return localizations.tr(isUnreadableSettingsFile(failure) ? "settings.fileUnreadable" : "settings.loadFailed");
}

// The host and texts are taken by value because the coroutine may resume after the caller's own
// objects are gone.
Future<void> tellReapplied(Future<bool> reapplied, SettingsMessageHost host, AppLocalizations localizations) {
  bool applied = false;
  try {
    applied = co_await reapplied;
  } catch (...) {
    // The settings are stored all the same: only the reconnect failed.
    appLog("Re-applying the settings failed: " + describeError(std::current_exception()));
  }
  host.show(localizations.tr(applied ? "settings.saved" : "settings.savedNotApplied"),
            applied ? toolkit::SnackBarKind::done : toolkit::SnackBarKind::failure);
}

// Not a coroutine itself: the re-apply is started during this call, and `provider` is not needed
// by the wait that follows.
Future<void> applyAndNotify(XrayProvider& provider, SettingsMessageHost host, AppLocalizations localizations) {
  return tellReapplied(provider.applySettings(), std::move(host), std::move(localizations));
}

Future<void> applySettingsAndNotify(BuildContext& context) {
  return applyAndNotify(context.read<XrayProvider>(), SettingsMessageHost::of(context), AppLocalizations::of(context));
}

// State shared between the owner and a running pass. `rerunRequested` marks a request that arrived
// during a pass; `dirty` marks input that a failed pass may have left unstored.
struct SettingsAutosave::Core {
  Save save;
  XrayProvider* provider = nullptr;
  SettingsMessageHost host;
  std::optional<AppLocalizations> localizations;
  toolkit::Timer timer;
  bool running = false;
  bool rerunRequested = false;
  bool dirty = false;
};

SettingsAutosave::SettingsAutosave(Save save) : core_(std::make_shared<Core>()) { core_->save = std::move(save); }

SettingsAutosave::~SettingsAutosave() { core_->timer.cancel(); }

void SettingsAutosave::attach(BuildContext& context) {
  core_->provider = &context.read<XrayProvider>();
  core_->host = SettingsMessageHost::of(context);
  core_->localizations.emplace(AppLocalizations::of(context));
}

void SettingsAutosave::schedule(Duration delay) {
  core_->timer.cancel();
  // Core owns the timer, so a strong pointer in its callback would form a cycle and keep Core
  // alive while the timer holds it.
  std::weak_ptr<Core> weak = core_;
  core_->timer = toolkit::Timer::oneShot(delay, [weak] {
    if (auto core = weak.lock()) toolkit::unawaited(run(core));
  });
}

void SettingsAutosave::flush() {
  // Read before the cancel below, which would make the timer inactive.
  const bool pending = core_->timer.isActive();
  if (!pending && !core_->dirty) return;
  core_->timer.cancel();
  toolkit::unawaited(run(core_));
}

bool SettingsAutosave::scheduled() const { return core_->timer.isActive(); }
bool SettingsAutosave::running() const { return core_->running; }
bool SettingsAutosave::dirty() const { return core_->dirty; }

// Holding the shared pointer by value keeps Core alive across every wait, even when the owner is
// destroyed midway.
Future<void> SettingsAutosave::run(std::shared_ptr<Core> core) {
  if (core->running) {
    // Requests during a pass merge: three of them lead to one more round, which saves the newest
    // input.
    core->rerunRequested = true;
    co_return;
  }
  core->running = true;
  core->dirty = false;
  // Lives outside the loop so that a stored change is not forgotten. If the first save answers
  // true and a requested second one answers false, the connection still gets the first change.
  bool applyPending = false;
  std::exception_ptr failure;
  do {
    core->rerunRequested = false;
    try {
      if (co_await core->save()) applyPending = true;
      // With another round already requested, the re-apply waits for it, so the connection is not
      // re-applied for input about to be replaced.
      if (!core->rerunRequested && applyPending) {
        // The connection state is used only while the host lives: both go with the application.
        if (core->provider == nullptr || !core->host.alive() || !core->localizations) {
          throw std::logic_error("The settings were saved before the screen was attached");
        }
        co_await applyAndNotify(*core->provider, core->host, *core->localizations);
        applyPending = false;
      }
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) break;
  } while (core->rerunRequested);

  if (failure) {
    // The newest input may not be stored: the next schedule, or leaving the screen, sends it.
    core->dirty = true;
    // The failure ends the loop without serving a waiting request; `dirty` now stands for it.
    core->rerunRequested = false;
    appLog("Saving the settings failed: " + describeError(failure));
    try {
      if (core->localizations) core->host.showFailure(settingsErrorText(*core->localizations, failure));
    } catch (...) {
      // Cleared here too, as otherwise each later run would return early and nothing would be
      // saved again.
      core->running = false;
      throw;
    }
  }
  core->running = false;
}

}  // namespace app
