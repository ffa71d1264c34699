/*
 * Keeps the signed-in user in memory and in protected storage, and runs the account operations
 * that replace it. New profiles pass through assignUser, which sets the user, queues the write and
 * then offers the subscription link to the sync callback. Sign-in and sign-out raise
 * accountEpoch_; requests that update the profile remember its value before waiting and drop their
 * result if it has moved. Each wait goes through waits_.guard, and waits_ is ended on disposal and
 * destruction.
 */
#include "lib/account/auth_provider.h"

#include "lib/utils/format_error.h"
#include "lib/utils/plugin_channel.h"
#include "lib/utils/text.h"

namespace app {
namespace {

// For example "Backend refresh failed (refreshExpired): null" when the exception carries no
// details.
std::string failureLine(const std::string& prefix, const AuthException& e) {
  return prefix + " (" + e.code() + "): " + detailsText(e.details());
}

}  // namespace

AuthProvider::AuthProvider(std::shared_ptr<WindowsAuthService> authService, std::shared_ptr<platform::PreferenceStore> preferences,
                           std::shared_ptr<platform::DataProtection> protection, LogHandler log)
    : authService_(std::move(authService)),
      log_(std::move(log)),
      stored_(std::move(preferences), std::move(protection), kUserProfileKey) {}

bool AuthProvider::hasBackendSession() const { return user_ && user_->isConnectedToBackend(); }

bool AuthProvider::hasRefreshToken() const {
  return user_ && user_->backendRefreshToken && !user_->backendRefreshToken->empty();
}

// An empty token counts as none, so callers need only test whether there is a value.
std::optional<std::string> AuthProvider::backendToken() const {
  if (user_ && user_->backendToken && !user_->backendToken->empty()) return user_->backendToken;
  return std::nullopt;
}

void AuthProvider::setPreferredLanguageCode(std::optional<std::string> code) {
  authService_->setPreferredLanguageCode(std::move(code));
}

AuthProvider::~AuthProvider() { waits_.end(); }

// The waits are ended before the service and the notifier base are disposed, while everything the
// waiting operations use still exists.
void AuthProvider::dispose() {
  waits_.end();
  authService_->dispose();
  ChangeNotifier::dispose();
}

// Each call with true needs one with false on every way out. With two overlapping operations the
// count goes 1, 2, 1, 0, and listeners are told only at the first and last step.
void AuthProvider::setLoading(bool value) {
  // Operations overlap: the flag stays on until the last running one has ended.
  if (value) {
    ++runningOperations_;
  } else if (runningOperations_ > 0) {
    --runningOperations_;
  }
  const bool loading = runningOperations_ > 0;
  if (isLoading_ == loading) return;
  isLoading_ = loading;
  notifyListeners();
}

toolkit::Future<void> AuthProvider::assignUser(std::optional<UserProfile> profile) {
  // The user changes before the write is awaited, so readers see the new one while storage is
  // still catching up. Listeners are not told here; the operations do that through setLoading.
  user_ = profile;
  co_await waits_.guard(persistUser(profile));
  co_await waits_.guard(autoSyncSubscription(std::move(profile)));
}

toolkit::Future<void> AuthProvider::persistUser(std::optional<UserProfile> profile) {
  // Stored in the order assigned, so a sign-out's removal is never overtaken by an older write.
  auto store = [this, profile = std::move(profile)] {
    // The closure owns its copy of the profile because the queue may run it after this function
    // has returned. No profile means the stored one is removed.
    return profile ? stored_.write(dumpCompact(profile->toJson())) : stored_.remove();
  };
  return persistQueue_.run(std::move(store));
}

toolkit::Future<void> AuthProvider::autoSyncSubscription(std::optional<UserProfile> profile) {
  if (!profile) {
    // Forgetting the link on sign-out lets the next sign-in sync again even if it brings the same
    // one.
    lastSyncedSubscriptionUrl_.reset();
    co_return;
  }
  if (!subscriptionSyncCallback) co_return;
  const auto& url = profile->subscription.syncUrl;
  if (!url || url->empty() || url == lastSyncedSubscriptionUrl_) co_return;
  try {
    // The local copy keeps the callable alive during the wait even if the member is replaced
    // meanwhile.
    auto callback = subscriptionSyncCallback;
    co_await waits_.guard(callback(*url));
    // Recorded only after success, so a failed sync is tried again at the next assignment with the
    // same link.
    lastSyncedSubscriptionUrl_ = *url;
  } catch (const std::exception& e) {
    log(std::string("Subscription auto-sync failed: ") + e.what());
  }
}

toolkit::Future<void> AuthProvider::restorePersistedUser() {
  // A coroutine cannot co_await inside a catch handler, so the handler sets this flag and the
  // removal happens after it.
  bool unreadable = false;
  try {
    auto text = co_await waits_.guard(stored_.read());
    if (!text) co_return;
    // With exceptions switched off, bad JSON comes back as a discarded value, and the next line
    // turns that into the same FormatError as a non-object. Errors from reading the store are not
    // caught here and reach bootstrap.
    Json parsed = Json::parse(*text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) throw FormatError("The stored auth state is not a JSON object");
    user_ = UserProfile::fromJson(parsed);
  } catch (const FormatError& e) {
    unreadable = true;
    log(std::string("Failed to parse stored auth state: ") + e.what());
  }
  if (unreadable) {
    user_.reset();
    co_await waits_.guard(stored_.remove());
  }
}

// `epoch` must be read before the wait it guards. A request begun at epoch 3 finds 4 after a
// sign-out, and its answer is dropped.
bool AuthProvider::sameAccount(uint64_t epoch, const char* operation) const {
  if (epoch == accountEpoch_ && user_) return true;
  log(std::string(operation) + " dropped: the account changed meanwhile");
  return false;
}

toolkit::Future<bool> AuthProvider::attemptBackendRefresh(bool logErrors) {
  // One refresh at a time: a second one would send the refresh token the first one is
  // replacing, and the backend would take it as expired.
  if (backendRefresh_.valid() && !backendRefresh_.isCompleted() && backendRefreshEpoch_ == accountEpoch_) {
    // The copy keeps this future even if the member is replaced during the wait. A caller that
    // joins also gets the running refresh's choice of logErrors, not its own. A refresh begun for
    // an earlier account is not joined, because its epoch differs.
    toolkit::Future<bool> running = backendRefresh_;
    co_return co_await waits_.guard(running);
  }
  // runBackendRefresh dereferences the user and the refresh token without checking them, and
  // relies on this test.
  if (!hasRefreshToken()) co_return false;
  backendRefreshEpoch_ = accountEpoch_;
  backendRefresh_ = runBackendRefresh(logErrors);
  toolkit::Future<bool> started = backendRefresh_;
  co_return co_await waits_.guard(started);
}

toolkit::Future<bool> AuthProvider::runBackendRefresh(bool logErrors) {
  const uint64_t epoch = accountEpoch_;
  std::optional<std::string> expiredCode;
  try {
    auto profile = co_await waits_.guard(authService_->refreshBackendSession(
        user_->avatarUrl, user_->email, user_->displayName, *user_->backendRefreshToken));
    if (!sameAccount(epoch, "Backend refresh")) co_return false;
    if (!profile) co_return false;
    co_await waits_.guard(assignUser(std::move(profile)));
    co_return true;
  } catch (const AuthException& e) {
    if (logErrors) {
      lastError_ = e.code();
      log(failureLine("Backend refresh failed", e));
    }
    expiredCode = e.code();
  } catch (const std::exception& e) {
    if (logErrors) {
      lastError_ = "unknown";
      log(std::string("Backend refresh crashed: ") + e.what());
    }
  }
  // Only this code gives up the session; after other failures the profile stays as it was and can
  // be refreshed later. The epoch is compared again because the account may have changed while the
  // failed request ran.
  if (expiredCode == "refreshExpired" && epoch == accountEpoch_ && user_) {
    co_await waits_.guard(assignUser(user_->withoutSession()));
  }
  co_return false;
}

toolkit::Future<bool> AuthProvider::attemptGoogleSilentSignIn(bool logErrors) {
  const uint64_t epoch = accountEpoch_;
  try {
    auto profile = co_await waits_.guard(authService_->signInSilently());
    // sameAccount is not used here because it also demands a current user, and silent sign-in may
    // start with none.
    if (epoch != accountEpoch_) {
      log("Silent auth dropped: the account changed meanwhile");
      co_return false;
    }
    if (!profile) co_return false;
    co_await waits_.guard(assignUser(std::move(profile)));
    co_return true;
  } catch (const AuthException& e) {
    if (logErrors) {
      lastError_ = e.code();
      log(failureLine("Silent auth failed", e));
    }
  } catch (const std::exception& e) {
    if (logErrors) {
      lastError_ = "unknown";
      log(std::string("Silent auth crashed: ") + e.what());
    }
  }
  co_return false;
}

toolkit::Future<void> AuthProvider::bootstrap() {
  if (bootstrapped_) co_return;
  // Set before the first wait, so a second call returns at once even while the first is running. A
  // failed start is not repeated either.
  bootstrapped_ = true;
  setLoading(true);
  std::exception_ptr failure;
  try {
    co_await waits_.guard(restorePersistedUser());
    bool ok = co_await waits_.guard(attemptBackendRefresh(false));
    if (!ok) ok = co_await waits_.guard(attemptGoogleSilentSignIn(false));
    // Reached when both ways of renewing failed. A profile that still has a refresh token is kept,
    // so a failed request at start-up does not by itself sign the user out.
    if (!ok && user_ && !hasBackendSession() && !hasRefreshToken()) {
      log("Auth: stored profile has no session, signing out");
      co_await waits_.guard(assignUser(std::nullopt));
    }
  } catch (...) {
    failure = std::current_exception();
  }
  setLoading(false);
  // Listeners are told even when another running operation keeps the loading flag on and
  // setLoading stays silent.
  notifyListeners();
  if (failure) std::rethrow_exception(failure);
}

// Failures are not thrown: callers look at lastError_ or read backendToken() again, as
// fetchHwidDevices does. Silent sign-in is tried only when the backend refresh returns false.
toolkit::Future<void> AuthProvider::refreshSession() {
  setLoading(true);
  lastError_.reset();
  try {
    const bool refreshed = co_await waits_.guard(attemptBackendRefresh());
    if (!refreshed) co_await waits_.guard(attemptGoogleSilentSignIn());
  } catch (...) {
    lastError_ = "unknown";
    log("Session refresh crashed: " + describeError(std::current_exception()));
  }
  setLoading(false);
}

toolkit::Future<void> AuthProvider::signInWithGoogle() {
  setLoading(true);
  lastError_.reset();
  try {
    auto profile = co_await waits_.guard(authService_->signInWithGoogle());
    if (profile) {
      // Raised before the new profile is assigned, so answers still on their way for the previous
      // account are dropped. No profile leaves both the epoch and the current user alone.
      ++accountEpoch_;
      co_await waits_.guard(assignUser(std::move(profile)));
    }
  } catch (const AuthException& e) {
    lastError_ = e.code();
    log(failureLine("Google auth failed", e));
  } catch (const std::exception& e) {
    lastError_ = "unknown";
    log(std::string("Google auth crashed: ") + e.what());
  }
  setLoading(false);
}

// Failures go to the caller as exceptions and lastError_ is only cleared. The user is not touched,
// so no epoch is checked.
toolkit::Future<Json> AuthProvider::requestTelegramLoginCode(std::string telegramUserId) {
  setLoading(true);
  lastError_.reset();
  try {
    Json answer = co_await waits_.guard(authService_->requestTelegramLoginCode(std::move(telegramUserId)));
    setLoading(false);
    co_return answer;
  } catch (const AuthException& e) {
    log(failureLine("Telegram code request failed", e));
    setLoading(false);
    throw;
  } catch (const std::exception& e) {
    log(std::string("Telegram code request crashed: ") + e.what());
    setLoading(false);
    throw;
  }
}

toolkit::Future<void> AuthProvider::signInWithTelegram(std::string telegramUserId, std::string code) {
  setLoading(true);
  lastError_.reset();
  // Held until loading has been switched off, then thrown on to the caller, unlike
  // signInWithGoogle, which reports through lastError_.
  std::exception_ptr failure;
  try {
    auto profile =
        co_await waits_.guard(authService_->verifyTelegramLoginCode(std::move(telegramUserId), std::move(code)));
    ++accountEpoch_;
    co_await waits_.guard(assignUser(std::move(profile)));
  } catch (const AuthException& e) {
    log(failureLine("Telegram auth failed", e));
    failure = std::current_exception();
  } catch (const std::exception& e) {
    log(std::string("Telegram auth crashed: ") + e.what());
    failure = std::current_exception();
  }
  setLoading(false);
  if (failure) std::rethrow_exception(failure);
}

toolkit::Future<bool> AuthProvider::accountRequest(Request kind, std::optional<std::string> method,
                                                   std::optional<std::string> details,
                                                   std::optional<std::string> bank) {
  auto token = backendToken();
  if (!token) co_return false;
  static const char* const kNames[] = {"Profile refresh", "Trial request", "Partner spend", "Partner withdraw"};
  // The names are indexed by the numeric value of Request, so their order must follow the
  // enumerators.
  const std::string name = kNames[static_cast<int>(kind)];
  setLoading(true);
  if (kind != Request::Trial) lastError_.reset();
  const uint64_t epoch = accountEpoch_;
  bool ok = false;
  try {
    Json answer;
    switch (kind) {
      case Request::Profile: answer = co_await waits_.guard(authService_->fetchProfile(*token)); break;
      case Request::Trial: answer = co_await waits_.guard(authService_->requestTrial(*token)); break;
      case Request::Spend: answer = co_await waits_.guard(authService_->spendPartnerBalance(*token)); break;
      case Request::Withdraw:
        answer = co_await waits_.guard(authService_->requestPartnerWithdraw(*token, method, details, bank));
        break;
    }
    if (!sameAccount(epoch, name.c_str())) {
      // This early return skips the common ending, so it has to balance the setLoading(true)
      // itself.
      setLoading(false);
      co_return false;
    }
    // Copied after the wait, so it includes tokens that a refresh may have replaced while the
    // request was running.
    const UserProfile current = *user_;
    UserProfile next = UserProfile::fromBackend(answer, current.avatarUrl, current.email, current.displayName,
                                                kind == Request::Profile ? current.backendTokenExpiresAt : std::nullopt);
    if (kind == Request::Profile) {
      // For a profile request the current tokens and expiry are put back over what fromBackend
      // produced; the other kinds keep its result as it is.
      next = next.copyWith(current.backendToken, current.backendRefreshToken, current.backendTokenExpiresAt);
    }
    co_await waits_.guard(assignUser(std::move(next)));
    ok = true;
  } catch (const AuthException& e) {
    lastError_ = e.code();
    log(failureLine(name + " failed", e));
  } catch (...) {
    lastError_ = "unknown";
    log(name + " crashed: " + describeError(std::current_exception()));
  }
  setLoading(false);
  co_return ok;
}

toolkit::Future<bool> AuthProvider::refreshProfile() { return accountRequest(Request::Profile); }
toolkit::Future<bool> AuthProvider::requestTrial() { return accountRequest(Request::Trial); }
toolkit::Future<bool> AuthProvider::spendPartnerBalance() { return accountRequest(Request::Spend); }
toolkit::Future<bool> AuthProvider::requestPartnerWithdraw(std::optional<std::string> method,
                                                           std::optional<std::string> details,
                                                           std::optional<std::string> bank) {
  return accountRequest(Request::Withdraw, std::move(method), std::move(details), std::move(bank));
}

toolkit::Future<Json> AuthProvider::fetchHwidDevices() {
  const auto token = backendToken();
  std::exception_ptr failure;
  std::optional<Json> answer;
  bool unauthorized = false;
  try {
    // This exception has no status, so it cannot pass the 401 test below. `unauthorized` therefore
    // implies that there was a token, which the later comparison dereferences.
    if (!token) throw AuthException("sessionExpired");
    answer = co_await waits_.guard(authService_->fetchHwidDevices(*token));
  } catch (const AuthException& e) {
    if (e.status() == 401) {
      unauthorized = true;
    } else {
      failure = std::current_exception();
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (unauthorized) {
    co_await waits_.guard(refreshSession());
    const auto renewed = backendToken();
    // An unchanged token means the refresh brought nothing new, so asking again would only repeat
    // the rejected request.
    if (!renewed || *renewed == *token) {
      failure = std::make_exception_ptr(AuthException("sessionExpired"));
    } else {
      try {
        // The one retry: a second 401 is passed on as a failure and starts no further refresh.
        answer = co_await waits_.guard(authService_->fetchHwidDevices(*renewed));
      } catch (...) {
        failure = std::current_exception();
      }
    }
  }
  if (failure) {
    try {
      // Thrown and caught once just to read its text for the log; the second rethrow hands it to
      // the caller.
      std::rethrow_exception(failure);
    } catch (const std::exception& e) {
      log(std::string("HWID devices fetch failed: ") + e.what());
    }
    std::rethrow_exception(failure);
  }
  co_return *answer;
}

toolkit::Future<void> AuthProvider::signOut() {
  // Whatever is still running for the account ends without bringing it back.
  ++accountEpoch_;
  setLoading(true);
  try {
    co_await waits_.guard(authService_->signOut());
  } catch (const std::exception& e) {
    log(std::string("Sign out failed: ") + e.what());
  }
  // Runs after a failed service sign-out too, so the user and the stored profile are cleared in
  // either case.
  co_await waits_.guard(assignUser(std::nullopt));
  setLoading(false);
}

// Does nothing without a token. A failure is only logged and changes neither lastError_ nor the
// loading flag.
toolkit::Future<void> AuthProvider::pushLanguageToBackend(std::string languageCode) {
  auto token = backendToken();
  if (!token) co_return;
  try {
    co_await waits_.guard(authService_->updateUserLanguage(*token, std::move(languageCode)));
  } catch (const std::exception& e) {
    log(std::string("Failed to update user language: ") + e.what());
  }
}

}  // namespace app
