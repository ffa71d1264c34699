// Saving of the settings screens without a save button, and their messages: SettingsAutosave
// waits until the user pauses, runs the screen's save one pass at a time, then re-applies the
// settings to a running connection and reports the outcome in a message bar.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "lib/ui/l10n/app_localizations.h"
#include "toolkit/async/future.h"
#include "toolkit/async/lifetime.h"
#include "toolkit/async/timer.h"
#include "toolkit/material/scaffold.h"
#include "toolkit/widgets/framework.h"

namespace app {

class XrayProvider;

// How long a choice (a drop-down, a pick, a removal) and typing wait before the save runs.
inline constexpr toolkit::Duration kSettingsChoiceDelay{300};
inline constexpr toolkit::Duration kSettingsTypingDelay{2000};

// The application's message-bar host as a screen took it: usable while the host lives (it lives
// above every screen, as long as the application's shared state objects), a no-op after.
class SettingsMessageHost {
 public:
  SettingsMessageHost() = default;
  static SettingsMessageHost of(toolkit::BuildContext& context);

  bool alive() const { return messenger_ != nullptr && token_.alive(); }
  toolkit::ScaffoldMessengerState* messenger() const { return alive() ? messenger_ : nullptr; }
  // In place of the bar showing.
  void show(const std::string& text, toolkit::SnackBarKind kind = toolkit::SnackBarKind::info) const;
  // Behind the bar showing (and those waiting).
  void queue(const std::string& text, toolkit::SnackBarKind kind = toolkit::SnackBarKind::info) const;
  // A failure's text, in place of the bar showing or behind it.
  void showFailure(const std::string& text) const;
  void queueFailure(const std::string& text) const;

 private:
  toolkit::ScaffoldMessengerState* messenger_ = nullptr;
  toolkit::LifetimeToken token_;
};

// Hides the message bar that is showing and shows `message` as plain text in its place; the bar
// goes away by itself, a failure's later than others so that its reason can be read.
void showSettingsMessage(toolkit::ScaffoldMessengerState& messenger, const std::string& message,
                         toolkit::SnackBarKind kind = toolkit::SnackBarKind::info);

// The plugin's settings file is there but could not be read (nothing was changed).
bool isUnreadableSettingsFile(const std::exception_ptr& failure);
// What the user is told of a failed save or read of the settings: "settings.fileUnreadable" for
// an unreadable file, else "settings.saveFailed" or "settings.loadFailed". The failure's own
// text is for the log, never for the screen.
std::string settingsErrorText(const AppLocalizations& localizations, const std::exception_ptr& failure);
std::string settingsLoadErrorText(const AppLocalizations& localizations, const std::exception_ptr& failure);

// Re-applies the settings to a running connection (XrayProvider::applySettings) and tells the
// outcome (tellReapplied). The connection state, the host and the texts are taken from `context`
// before the wait.
toolkit::Future<void> applySettingsAndNotify(toolkit::BuildContext& context);
toolkit::Future<void> applyAndNotify(XrayProvider& provider, SettingsMessageHost host, AppLocalizations localizations);
// Tells how the re-apply of settings just stored ended: "settings.saved" when it answered true,
// else "settings.savedNotApplied", also when it failed (logged): the settings stay stored. Never
// fails for the re-apply.
toolkit::Future<void> tellReapplied(toolkit::Future<bool> reapplied, SettingsMessageHost host,
                                    AppLocalizations localizations);

class SettingsAutosave {
 public:
  // Answers true when it stored a change a running connection has to pick up, false when there
  // was nothing to store (unchanged input, or input it refused and reported itself). A pass may
  // run after the screen has gone (a flush on leaving): `save` must own what it reads and
  // sends, never the screen's state.
  using Save = std::function<toolkit::Future<bool>()>;

  explicit SettingsAutosave(Save save);
  // Cancels a pending wait; a pass under way finishes on its own.
  ~SettingsAutosave();
  SettingsAutosave(const SettingsAutosave&) = delete;
  SettingsAutosave& operator=(const SettingsAutosave&) = delete;

  // Keeps the connection state, the message-bar host and the texts of `context`, which a pass
  // reports through even after the screen has gone. Called whenever the screen's dependencies
  // change.
  void attach(toolkit::BuildContext& context);
  // (Re)starts the wait; when it ends a save pass runs.
  void schedule(toolkit::Duration delay = kSettingsChoiceDelay);
  // When a wait is pending, or the last pass failed so the newest input may not be stored, runs
  // a pass at once without waiting for it. Called when the screen is left.
  void flush();

  bool scheduled() const;
  bool running() const;
  // The last pass failed: the next schedule or flush sends the newest input again.
  bool dirty() const;

 private:
  struct Core;
  static toolkit::Future<void> run(std::shared_ptr<Core> core);
  std::shared_ptr<Core> core_;
};

}  // namespace app
