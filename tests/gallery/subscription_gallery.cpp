// The subscription list with its dialogs, the add screen, the subscription and configuration
// details, the log viewer, the about page and the legal pages.
#include <functional>
#include <stdexcept>

#include "lib/engine/xray_provider.h"
#include "lib/ui/l10n/app_localizations.h"
#include "lib/ui/providers/logs_provider.h"
#include "lib/ui/screens/about_screen.h"
#include "lib/ui/screens/add_config_screen.h"
#include "lib/ui/screens/config_details_screen.h"
#include "lib/ui/screens/logs_screen.h"
#include "lib/ui/screens/privacy_policy_screen.h"
#include "lib/ui/screens/refund_policy_screen.h"
#include "lib/ui/screens/subscription_details_screen.h"
#include "lib/ui/screens/subscription_screen.h"
#include "lib/ui/screens/user_agreement_screen.h"
#include "tests/gallery/gallery_entries.h"
#include "tests/lib/fixtures/fixture_states.h"
#include "tests/lib/fixtures/subscription_states.h"
#include "toolkit/material/buttons.h"
#include "toolkit/material/icons.h"
#include "toolkit/material/list_tile.h"
#include "toolkit/material/navigator.h"
#include "toolkit/material/selectable_text.h"
#include "toolkit/material/text_field.h"
#include "toolkit/testing/finders.h"

namespace app::gallery {
namespace {

using namespace toolkit;

// The finders below search from the root element and not from the pushed page, so they also reach
// a menu or dialog that lies outside that page's subtree. The binding must already have a root
// element, since the pointer is dereferenced here.
toolkit::Element& root(GalleryScreen& s) { return *s.binding().rootElement(); }

// Puts the page on the navigator of the tab that is current at this moment, so a caller that wants
// another tab has to switch first. One frame is drawn, which builds the page; helpers that measure
// or scroll call settle() themselves.
void push(GalleryScreen& s, std::function<WidgetRef()> page) {
  RootTabsScreenState& tabs = s.shell();
  auto* navigator = tabs.navigatorKey(tabs.currentIndex()).currentState<NavigatorState>();
  if (navigator == nullptr) throw std::runtime_error("The tab has no navigator");
  // The route runs its builder after this statement, so `page` is captured by copy. A reference
  // would point at a parameter that is gone once push() returns.
  unawaited(navigator->pushRoute(std::make_shared<MaterialPageRoute>([page](BuildContext&) { return page(); })));
  s.binding().drawFrame();
}

// Calls the handler of the first match in tree order directly, without a pointer event, so
// position and hit testing play no part. A missing button throws, which stops the entry from going
// on with the wrong view.
void pressIconButton(GalleryScreen& s, const IconData& icon) {
  auto found = find::byWidgetPredicate([&icon](const Widget& w) {
                 auto* button = dynamic_cast<const IconButton*>(&w);
                 return button != nullptr && button->options.icon == icon;
               }).evaluate(root(s));
  if (found.empty()) throw std::runtime_error("No button with the icon " + icon.name);
  // The unchecked cast relies on the predicate above, which accepts nothing but an IconButton.
  static_cast<const IconButton&>(found.front()->widget()).options.onPressed();
  s.binding().drawFrame();
}

// The key must sit on the button itself. Button and FloatingActionButton keep their handlers in
// separate options, hence the two casts; a key on a wrapper around a button ends in the "Not a
// button" error.
void pressKeyed(GalleryScreen& s, const char* key) {
  auto found = find::byKey(Key(key)).evaluate(root(s));
  if (found.empty()) throw std::runtime_error(std::string("Nothing keyed ") + key);
  const Widget& widget = found.front()->widget();
  if (auto* button = dynamic_cast<const Button*>(&widget)) {
    button->options.onPressed();
  } else if (auto* fab = dynamic_cast<const FloatingActionButton*>(&widget)) {
    fab->options.onPressed();
  } else {
    throw std::runtime_error(std::string("Not a button: ") + key);
  }
  s.binding().drawFrame();
}

// The subscription list with its address dialog open.
void openAddressDialog(GalleryScreen& s) {
  // The order is fixed by what exists in the tree: the add button is there once the page is built,
  // and the address entry once the menu is open. Each lookup therefore follows at least one drawn
  // frame.
  push(s, [] { return SubscriptionScreen(); });
  pressKeyed(s, "subscriptions-add");
  s.binding().drawFrame();
  auto sheet = find::byKey(Key("add-menu-subscription")).evaluate(root(s));
  if (sheet.empty()) throw std::runtime_error("The add menu did not open");
  // The cast is unchecked, so this key has to stay on a ListTile and not move to a widget around
  // it.
  static_cast<const ListTile&>(sheet.front()->widget()).options.onTap();
  s.binding().drawFrame();
}

// The icon button with `icon` on the card of subscription `id`.
void pressCardButton(GalleryScreen& s, const char* id, const IconData& icon) {
  // The search is limited to the subtree under the card's key. Several cards can carry the same
  // icon, and pressIconButton() would take the first of them whichever subscription was meant.
  auto found = find::descendant(find::byKey(Key(id)), find::byWidgetPredicate([&icon](const Widget& w) {
                                  auto* button = dynamic_cast<const IconButton*>(&w);
                                  return button != nullptr && button->options.icon == icon;
                                })).evaluate(root(s));
  if (found.empty()) throw std::runtime_error(std::string("No button with the icon ") + icon.name + " on " + id);
  static_cast<const IconButton&>(found.front()->widget()).options.onPressed();
  s.binding().drawFrame();
}

// Types into the field keyed `key` (a text field, or the one below the keyed widget).
void type(GalleryScreen& s, const char* key, const std::string& text) {
  // A form field below the keyed widget is preferred. Only when there is none is the keyed widget
  // itself tried as the field, so the same helper serves both placements of the key.
  auto found = find::descendant(find::byKey(Key(key)), find::byType<TextFormField>()).evaluate(root(s));
  if (found.empty()) found = find::byKey(Key(key)).evaluate(root(s));
  // Null is passed along the chain: no match, an element without state and a state of another type
  // all end in the one error below.
  auto* element = found.empty() ? nullptr : dynamic_cast<StatefulElement*>(found.front());
  auto* field = element == nullptr ? nullptr : dynamic_cast<TextFieldState*>(&element->state());
  if (field == nullptr) throw std::runtime_error(std::string("No field keyed ") + key);
  // Replaces the whole content through the controller, so no focus or key events are involved.
  field->controller().setText(text);
  s.binding().drawFrame();
}

// After the page has come in: the selectable text `index` (in the page's order) with
// `selection` selected, as a drag leaves it.
SelectableTextState& select(GalleryScreen& s, int index, TextSelection selection) {
  // The callers have drawn just one frame since push(), so the page is brought to rest before its
  // texts are counted.
  s.settle();
  auto found = find::byType<SelectableText>().evaluate(root(s));
  // `index` counts from zero. With two texts found, index 2 fails the comparison, gives null and
  // throws instead of reading past the end.
  auto* element = int(found.size()) > index ? dynamic_cast<StatefulElement*>(found[std::size_t(index)]) : nullptr;
  auto* text = element == nullptr ? nullptr : dynamic_cast<SelectableTextState*>(&element->state());
  if (text == nullptr) throw std::runtime_error("No selectable text " + std::to_string(index));
  text->select(selection);
  s.binding().drawFrame();
  return *text;
}

// Then the context menu of a right click over its middle.
void openContextMenu(GalleryScreen& s, SelectableTextState& text) {
  // The point comes from the laid-out rectangle in window coordinates, so the text must have
  // stopped moving; select() has settled the page before it hands out this state.
  s.binding().dispatchSecondaryTap(text.context().renderObject()->globalRect().center());
  s.settle();
}

// A positive `dy` moves towards the end of the page. The event is sent to a position and not to a
// widget, so the scrollable has to lie under that point.
void scrollBy(GalleryScreen& s, double dy) {
  PointerEvent wheel;
  wheel.phase = PointerPhase::scroll;
  wheel.position = {225, 350};  // the middle of the window
  wheel.delta = {0, dy};
  s.binding().dispatchPointer(wheel);
  s.binding().drawFrame();
}

// After the page has come in: scrolled to its end, or until `text` is near the top.
void scrollToEnd(GalleryScreen& s) {
  s.settle();
  // The distance is just larger than a page is expected to be and counts on the scroll view
  // stopping at its end.
  scrollBy(s, 100000);
}

void scrollToText(GalleryScreen& s, const std::string& text) {
  s.settle();
  auto found = find::text(text).evaluate(root(s));
  if (found.empty() || found.front()->renderObject() == nullptr) throw std::runtime_error("No text " + text);
  // Leaves the text 90 below the top of the window: one found at 640 is scrolled by 550. One
  // already above 90 gives a negative distance and scrolls back, and one close to the page's end
  // stays lower because the scrolling stops there.
  scrollBy(s, found.front()->renderObject()->globalRect().top - 90);
}

XrayProvider& xray(GalleryScreen& s) { return s.page().read<XrayProvider>(); }

// Hands out a reference to the provider's entry, good for immediate use; showDetails() copies it
// before giving it to a route. An unknown id throws.
const Subscription& subscription(GalleryScreen& s, const char* id) {
  for (const Subscription& each : xray(s).subscriptions())
    if (each.id == id) return each;
  throw std::runtime_error(std::string("No subscription ") + id);
}

// When several servers share the protocol, the first in the provider's order is taken.
ProtocolConfigPtr server(GalleryScreen& s, const char* protocol) {
  for (const ProtocolConfigPtr& each : xray(s).configs())
    if (each->protocol() == protocol) return each;
  throw std::runtime_error(std::string("No server of ") + protocol);
}

void showDetails(GalleryScreen& s, const char* id) {
  // A copy, because the route's builder runs later and must not depend on the provider's list
  // staying unchanged.
  const Subscription shown = subscription(s, id);
  push(s, [shown] { return SubscriptionDetailsScreen(shown); });
}

void showServer(GalleryScreen& s, const char* protocol) {
  ProtocolConfigPtr config = server(s, protocol);
  push(s, [config] { return ConfigDetailsScreen(config); });
}

// These two constants live at namespace scope, so the page lambdas below can use them without a
// capture. The unlinked and unnamed entries pass default-constructed values instead.
const AboutLinks kLinks{"https://t.me/quorvel_support", "https://quorvel.app"};
const LegalNames kLegalNames{"Quorvel Networks LLC", "support@quorvel.app"};

// Braces do not shield commas from the preprocessor, so the macro has to accept this list as
// variadic arguments. The callbacks capture nothing and do their work through the screen they are
// given.
GALLERY_ENTRIES({
    {"subscriptions-empty", "returning", [](GalleryScreen& s) { push(s, [] { return SubscriptionScreen(); }); }},
    {"subscriptions", "subscriptions", [](GalleryScreen& s) { push(s, [] { return SubscriptionScreen(); }); }},
    {"subscriptions-address-dialog", "subscriptions",
     [](GalleryScreen& s) {
       openAddressDialog(s);
       type(s, "subscription-address-field", "https://subscriptions.quorvel.test/s/new7");
     }},
    {"subscriptions-delete-dialog", "subscriptions",
     [](GalleryScreen& s) {
       push(s, [] { return SubscriptionScreen(); });
       // Takes the first delete button in the tree, so the order of the cards decides which
       // subscription the dialog is about.
       pressIconButton(s, Icons::deleteIcon);
     }},
    // A card's update that failed, in place of the list.
    {"subscriptions-error", "subscriptions",
     [](GalleryScreen& s) {
       push(s, [] { return SubscriptionScreen(); });
       pressCardButton(s, fixtures::kUnlimitedSubscriptionId, Icons::refresh);
     }},
    // An address that lists no servers: the dialog keeps it, with the reason beneath.
    {"subscriptions-add-failed", "subscriptions",
     [](GalleryScreen& s) {
       // One constant serves both the prepared answer and the typed text, because the request has
       // to match the address exactly. The answer is registered before the press that sends the
       // request; its status is 200 with no body set, so the request succeeds without naming a
       // server.
       const std::string url = "https://subscriptions.quorvel.test/s/empty";
       platform::HttpResponse empty;
       empty.statusCode = 200;
       s.world().http.answer("GET", url, empty);
       openAddressDialog(s);
       type(s, "subscription-address-field", url);
       pressKeyed(s, "subscription-address-add");
       // The answer arrives asynchronously, so the single frame of pressKeyed() is not enough to
       // show its result.
       s.settle();
     }},
    {"add-config", "servers", [](GalleryScreen& s) { push(s, [] { return AddConfigScreen(); }); }},
    {"add-config-filled", "servers",
     [](GalleryScreen& s) {
       push(s, [] { return AddConfigScreen(); });
       // The name differs from the one in the link's fragment, Amsterdam, and nothing is
       // submitted, so both fields stay as typed.
       type(s, "add-config-name", "Office");
       type(s, "add-config-link",
            "vless://0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0@nl.quorvel.test:443?encryption=none&security=tls"
            "&sni=nl.quorvel.test&type=ws&path=%2Fedge#Amsterdam");
     }},
    {"add-config-error", "servers",
     [](GalleryScreen& s) {
       push(s, [] { return AddConfigScreen(); });
       type(s, "add-config-link", "Text without any server link");
       pressKeyed(s, "add-config-submit");
     }},
    {"subscription-details", "subscriptions", [](GalleryScreen& s) { showDetails(s, fixtures::kFixtureSubscriptionId); }},
    {"subscription-details-traffic", "subscriptions",
     [](GalleryScreen& s) {
       showDetails(s, fixtures::kFixtureSubscriptionId);
       scrollToEnd(s);
     }},
    {"subscription-details-used-up", "subscriptions",
     [](GalleryScreen& s) {
       showDetails(s, fixtures::kUsedUpSubscriptionId);
       scrollToEnd(s);
     }},
    {"subscription-details-unlimited", "subscriptions",
     [](GalleryScreen& s) {
       showDetails(s, fixtures::kUnlimitedSubscriptionId);
       scrollToEnd(s);
     }},
    {"subscription-details-without-info", "subscriptions",
     [](GalleryScreen& s) { showDetails(s, fixtures::kPastedSubscriptionId); }},
    {"subscription-details-url-selected", "subscriptions",
     [](GalleryScreen& s) {
       showDetails(s, fixtures::kFixtureSubscriptionId);
       // Offsets 8 to 40 cover 32 characters. For an https address the first eight are the scheme
       // and its slashes, so the selection starts at the host.
       select(s, 0, {8, 40});
     }},
    {"subscription-details-copy-menu", "subscriptions",
     [](GalleryScreen& s) {
       showDetails(s, fixtures::kFixtureSubscriptionId);
       // The inner call runs first, so the menu opens over a page at rest whose text is already
       // selected.
       openContextMenu(s, select(s, 0, {0, 1000}));
     }},
    {"config-details-vmess", "servers", [](GalleryScreen& s) { showServer(s, "vmess"); }},
    {"config-details-vless", "servers", [](GalleryScreen& s) { showServer(s, "vless"); }},
    {"config-details-trojan", "servers", [](GalleryScreen& s) { showServer(s, "trojan"); }},
    {"config-details-shadowsocks", "servers", [](GalleryScreen& s) { showServer(s, "shadowsocks"); }},
    {"config-details-vmess-document", "servers",
     [](GalleryScreen& s) {
       showServer(s, "vmess");
       scrollToEnd(s);
     }},
    {"logs", "logs", [](GalleryScreen& s) { push(s, [] { return LogsScreen(); }); }},
    {"logs-selected", "logs",
     [](GalleryScreen& s) {
       push(s, [] { return LogsScreen(); });
       // The view shows the log's end: a few of its last lines selected.
       SelectableTextState& text = select(s, 0, {});
       // Selection offsets count code points and not bytes, and the list of starts has one entry
       // more than there are code points. With 1001 entries the length is 1000 and the range is
       // 700 to 880. The fixture's log needs at least 300 code points, or the start turns
       // negative.
       const int length = int(codePointStarts(text.widget().text).size()) - 1;
       text.select({length - 300, length - 120});
       // This select() goes straight to the state, which draws nothing by itself here, unlike the
       // helper above.
       s.binding().drawFrame();
     }},
    {"logs-empty", "returning",
     [](GalleryScreen& s) {
       // Clearing is started before the page is pushed, and its completion is not waited for.
       unawaited(s.page().read<LogsProvider>().clear());
       push(s, [] { return LogsScreen(); });
     }},
    {"logs-clear-dialog", "logs",
     [](GalleryScreen& s) {
       push(s, [] { return LogsScreen(); });
       pressIconButton(s, Icons::deleteSweep);
     }},
    {"about", "servers", [](GalleryScreen& s) { push(s, [] { return AboutScreen(kLinks); }); }},
    {"about-links", "servers",
     [](GalleryScreen& s) {
       push(s, [] { return AboutScreen(kLinks); });
       scrollToEnd(s);
     }},
    {"about-unlinked", "servers", [](GalleryScreen& s) { push(s, [] { return AboutScreen(AboutLinks{}); }); }},
    {"legal-user-agreement", "servers", [](GalleryScreen& s) { push(s, [] { return UserAgreementScreen(kLegalNames); }); }},
    {"legal-user-agreement-section-4", "servers",
     [](GalleryScreen& s) {
       push(s, [] { return UserAgreementScreen(kLegalNames); });
       // The title is looked up in the current language, because scrollToText() needs the text
       // exactly as the page shows it.
       scrollToText(s, AppLocalizations::of(s.page()).tr("userAgreement.section4.title"));
     }},
    {"legal-privacy-policy", "servers", [](GalleryScreen& s) { push(s, [] { return PrivacyPolicyScreen(); }); }},
    {"legal-refund-policy", "servers", [](GalleryScreen& s) { push(s, [] { return RefundPolicyScreen(kLegalNames); }); }},
    {"legal-refund-policy-unnamed", "servers", [](GalleryScreen& s) { push(s, [] { return RefundPolicyScreen(LegalNames{}); }); }},
});

}  // namespace
}  // namespace app::gallery
