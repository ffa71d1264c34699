/*
 * Turns the toolkit's findings about one gallery picture into a single list of faults, each tagged
 * with its check. checkTrees covers the layout of the screen and checkTexts what was drawn as
 * text; both pass the toolkit's messages through add. The contrast check is also given a table of
 * accepted colour pairs, built from both themes on first use and shared by later calls.
 */
#include "tests/gallery/gallery_checks.h"

#include "lib/ui/presentation/protocol_visuals.h"
#include "lib/ui/theme/app_theme.h"
#include "toolkit/material/colors.h"
#include "toolkit/testing/cover_checks.h"
#include "toolkit/testing/text_checks.h"

namespace app::gallery {
namespace {

using toolkit::Color;
using toolkit::ContrastException;

// Colour pairs the application's design names for text that stays below the contrast bound.
std::vector<ContrastException> exceptionsOf(const toolkit::ThemeData& theme) {
  const toolkit::ColorScheme& c = theme.colorScheme;
  const bool light = theme.brightness() == toolkit::Brightness::light;
  const Color white(0xFFFFFFFF), card = theme.cardColor;
  // Each row holds a text colour, the colours beneath it and the reason. The tints are blended
  // onto the opaque surface first, so the row names the colour that is really seen.
  std::vector<ContrastException> table = {
      {white,
       {AppTheme::primary, AppTheme::secondary, AppTheme::tertiary},
       true,
       "the brand colours carry white: on primary, on secondary and on tertiary are white in the colour scheme "
       "(filled buttons, the floating buttons, the about page's support button on the gradient through them)"},
      {AppTheme::primary,
       light ? std::vector<Color>{c.surface, toolkit::alphaBlend(AppTheme::primary.withOpacity(0.2), c.surface)}
             : std::vector<Color>{card, toolkit::alphaBlend(AppTheme::primary.withOpacity(0.25), card)},
       true,
       "the primary is the design's accent for text (text buttons, the chosen language, \"Currently Active\", the "
       "site-routing note) on the surfaces and on the primary tints of selected segments and chips (15% to 25%)"},
  };
  const toolkit::InputDecorationTheme& field = theme.inputDecorationTheme;
  // Both values are optional in the theme and are dereferenced in the row, so a theme without
  // either gets no hint row.
  if (field.hintStyle && field.fillColor) {
    table.push_back({field.hintStyle->color,
                     {*field.fillColor},
                     false,
                     "a text field's hint: on-surface variant at 60% on the field's fill, as the theme's text field "
                     "gives them"});
  }
  // The empty name adds the colour given when the protocol is not named.
  for (const char* protocol : {"vmess", "vless", "trojan", "shadowsocks", ""}) {
    table.push_back({ProtocolVisuals::color(protocol),
                     {card},
                     false,
                     "a server tile's emoji or protocol icon in its protocol's colour on the card, as the tile gives "
                     "it (a colour emoji font draws the emoji in its own colours)"});
  }
  return table;
}

const std::vector<ContrastException>& contrastExceptions() {
  // Built once, as a function's static. The rows of both themes end up in one table without a mark
  // of their theme, so a pair accepted for the light theme is accepted in dark pictures too.
  static const std::vector<ContrastException> exceptions = [] {
    std::vector<ContrastException> all = exceptionsOf(AppTheme::lightTheme());
    for (ContrastException& e : exceptionsOf(AppTheme::darkTheme())) all.push_back(std::move(e));
    return all;
  }();
  return exceptions;
}

// Appends and leaves earlier faults in place, so several checks can fill one list in call order.
void add(std::vector<Fault>& faults, Check check, const std::vector<std::string>& messages) {
  for (const std::string& m : messages) faults.push_back({check, m});
}

}  // namespace

const char* checkName(Check check) {
  switch (check) {
    case Check::textWhole: return "text-whole";
    case Check::floatingButton: return "floating-button";
    case Check::barrier: return "barrier";
    case Check::contrast: return "contrast";
  }
  // Reached only by a value outside the enum. The switch has no default, so compilers can warn
  // when a new check lacks its name.
  return "?";
}

std::vector<Fault> checkTrees(const toolkit::ScreenParts& screen, const toolkit::Rect& window) {
  std::vector<Fault> faults;
  add(faults, Check::floatingButton, toolkit::floatingButtonsOverControls(screen));
  add(faults, Check::barrier, toolkit::barriersLeavingWindowUndimmed(screen, window));
  return faults;
}

// The inactive controls go to the contrast check alone; their texts must still be drawn whole.
std::vector<Fault> checkTexts(const std::vector<toolkit::TextRun>& runs, const toolkit::ScreenParts& screen) {
  std::vector<Fault> faults;
  add(faults, Check::textWhole, toolkit::textsNotDrawnWhole(runs));
  add(faults, Check::contrast, toolkit::textsWithLowContrast(runs, contrastExceptions(), screen.inactive));
  return faults;
}

}  // namespace app::gallery
