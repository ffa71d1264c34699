/*
 * Sorts a caught exception into the kind of failure the screens show, by rethrowing it and
 * matching its type. The types come from the download steps, the HTTP client, the futures and the
 * preference store; whatever matches none of them becomes unknown.
 */
#include "lib/subscriptions/subscription_failure.h"

#include "lib/subscriptions/subscription_download.h"
#include "lib/utils/format_error.h"
#include "platform/http_types.h"
#include "platform/preference_values.h"
#include "toolkit/async/future.h"

namespace app {

SubscriptionFailure classifySubscriptionFailure(std::exception_ptr failure, SubscriptionFailureKind noServers) {
  using Kind = SubscriptionFailureKind;
  // Rethrowing a null pointer is undefined, so "no failure" is answered first, with kind none.
  if (!failure) return {};
  try {
    std::rethrow_exception(failure);
  } catch (const NoServersFound&) {
    // The exception does not say where the servers were missing, so the caller's kind is used.
    return {noServers};
  } catch (const subscription_download::FailedStatusError& e) {
    return {Kind::httpStatus, e.statusCode()};
  } catch (const platform::HttpException& e) {
    using Http = platform::HttpException::Kind;
    switch (e.kind()) {
      case Http::Timeout:
        return {Kind::timeout};
      case Http::TooLarge:
        return {Kind::unreadable};
      case Http::Cancelled:
        return {Kind::unknown};
      case Http::Network:
      case Http::BadUrl:
      case Http::RedirectRefused:
      case Http::TooManyRedirects:
        return {Kind::network};
    }
    // Reached for a kind the switch does not list.
    return {Kind::network};
  } catch (const toolkit::TimeoutException&) {
    return {Kind::timeout};
  } catch (const FormatError&) {
    return {Kind::unreadable};
  } catch (const platform::PreferenceException&) {
    return {Kind::storage};
  } catch (...) {
    return {Kind::unknown};
  }
}

}  // namespace app
