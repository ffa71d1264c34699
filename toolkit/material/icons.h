/*
 * Each icon constant bundles a code, the family name, a text name and a pointer to the one painter
 * of the set. Because that pointer travels inside the IconData, code that holds an icon can have
 * it drawn without knowing which set it came from. The painter gets the same IconData back with
 * the canvas, size and colour, and its result tells the caller whether the glyph exists here.
 * VectorIcon is the widget form, holding an icon with an optional size and colour until it is
 * built.
 */
#pragma once

#include <string>

#include "toolkit/widgets/basic.h"

namespace toolkit {

// Glyphs drawn as vector shapes; `Icons::x` values go into Icon widgets and finders.
inline constexpr const char* kVectorIconFamily = "QuorvelIcons";

// Draws `icon` into a square of `size`; false for a glyph this set lacks.
bool paintVectorIcon(Canvas& canvas, const IconData& icon, double size, Color color);

namespace Icons {
// Fills in the family and the painter so that all constants below agree on them and differ just in
// code and text name. It is not constexpr, so the constants made with it can't stand where the
// language wants a constant expression.
inline IconData make(std::uint32_t code, const char* name) { return IconData{code, kVectorIconFamily, name, &paintVectorIcon}; }
// Codes run without a gap from 0xE001 to 0xE054, one per icon, so the next free one is 0xE055. The
// text name is independent of the C++ name: `menu` carries "more_vert", `globe` "public" and
// `clock` "schedule", so a comparison by text has to use the string. `deleteIcon` has its suffix
// because `delete` is a keyword. Being inline variables, they are one object each across the whole
// program.
inline const IconData sun = make(0xE001, "sun"), moon = make(0xE002, "moon"), refresh = make(0xE003, "refresh"),
                      sort = make(0xE004, "sort"), cloudOff = make(0xE005, "cloud_off"), add = make(0xE006, "add"),
                      sync = make(0xE007, "sync"), check = make(0xE008, "check"), error = make(0xE009, "error"),
                      star = make(0xE00A, "star"), starBorder = make(0xE00B, "star_border"), info = make(0xE00C, "info"),
                      copy = make(0xE00D, "copy"), deleteIcon = make(0xE00E, "delete"),
                      chevronRight = make(0xE00F, "chevron_right"), chevronLeft = make(0xE010, "chevron_left"),
                      shield = make(0xE011, "shield"), person = make(0xE012, "person"), settings = make(0xE013, "settings"),
                      home = make(0xE014, "home"), close = make(0xE015, "close"), search = make(0xE016, "search"),
                      arrowBack = make(0xE017, "arrow_back"), menu = make(0xE018, "more_vert"), edit = make(0xE019, "edit"),
                      warning = make(0xE01A, "warning"), language = make(0xE01B, "language"), link = make(0xE01C, "link"),
                      send = make(0xE01D, "send"), power = make(0xE01E, "power"), list = make(0xE01F, "list"),
                      expandMore = make(0xE020, "expand_more"), expandLess = make(0xE021, "expand_less"),
                      apps = make(0xE022, "apps"), calendar = make(0xE023, "calendar_today"),
                      checkCircle = make(0xE024, "check_circle"),
                      checkCircleOutline = make(0xE025, "check_circle_outline"), clock = make(0xE026, "schedule"),
                      copyAll = make(0xE027, "copy_all"), dataUsage = make(0xE028, "data_usage"),
                      deleteSweep = make(0xE029, "delete_sweep"), hourglassEmpty = make(0xE02A, "hourglass_empty"),
                      flag = make(0xE02B, "flag"), folder = make(0xE02C, "folder"), globe = make(0xE02D, "public"),
                      bolt = make(0xE02E, "bolt"), money = make(0xE02F, "payments"),
                      networkPort = make(0xE030, "lan"), palette = make(0xE031, "palette"),
                      paste = make(0xE032, "content_paste"), phone = make(0xE033, "phone"),
                      speed = make(0xE034, "speed"), premium = make(0xE035, "workspace_premium"),
                      privacy = make(0xE036, "privacy_tip"), server = make(0xE037, "dns"),
                      logout = make(0xE038, "logout"), login = make(0xE039, "login"),
                      support = make(0xE03A, "support"), supportAgent = make(0xE03B, "support_agent"),
                      tune = make(0xE03C, "tune"), verified = make(0xE03D, "verified"),
                      wallet = make(0xE03E, "wallet"), radioUnchecked = make(0xE03F, "radio_button_unchecked"),
                      chatBubble = make(0xE040, "chat_bubble"), personAdd = make(0xE041, "person_add"),
                      newspaper = make(0xE042, "newspaper"), article = make(0xE043, "article"),
                      feed = make(0xE044, "feed"), fingerprint = make(0xE045, "fingerprint"),
                      devices = make(0xE046, "devices"), autoDetect = make(0xE047, "auto_mode"),
                      volumeOff = make(0xE048, "volume_off"), cloud = make(0xE049, "cloud"),
                      key = make(0xE04A, "vpn_key"), telegram = make(0xE04B, "telegram"),
                      code = make(0xE04C, "code"), swapVert = make(0xE04D, "swap_vert"),
                      eventAvailable = make(0xE04E, "event_available"), eventBusy = make(0xE04F, "event_busy"),
                      networkPing = make(0xE050, "network_ping"), personOutline = make(0xE051, "person_outline"),
                      computer = make(0xE052, "computer"), smartphone = make(0xE053, "smartphone"),
                      tablet = make(0xE054, "tablet");
}  // namespace Icons

// An icon of the vector set drawn with the canvas.
class VectorIcon : public StatelessWidget {
 public:
  // Only the icon is required. The constructor is explicit so that an IconData does not silently
  // turn into a widget.
  explicit VectorIcon(IconData icon, std::optional<double> size = {}, std::optional<Color> color = {})
      : icon(std::move(icon)), size(size), color(color) {}
  WidgetRef build(BuildContext& context) const override;
  IconData icon;
  // Empty means that no size was given, which is different from a given 0; the same split between
  // unset and set holds for the colour.
  std::optional<double> size;
  std::optional<Color> color;
};

}  // namespace toolkit
