// The application on the home tab, on virtual time over a fixture world, with what the home
// tests look at: the tiles in their order, the connect button, the message bars.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "lib/ui/screens/home_screen.h"
#include "lib/ui/widgets/server_grid_item.h"
#include "tests/lib/shell/app_harness.h"
#include "toolkit/material/scaffold.h"

namespace app::testing {

class HomeApp : public RunningApp {
 public:
  using RunningApp::RunningApp;

  XrayProvider& xray() { return read<XrayProvider>(); }
  HomeScreenState& home() { return tester.state<HomeScreenState>(toolkit::find::byType<HomeScreen>()); }
  toolkit::ScaffoldMessengerState& messages() { return toolkit::ScaffoldMessenger::of(anyPage()); }

  ProtocolConfigPtr server(const std::string& remark) {
    for (const auto& config : xray().configs()) {
      if (config->remark() == remark) return config;
    }
    ADD_FAILURE() << "no server " << remark;
    return nullptr;
  }
  toolkit::Finder tile(const std::string& remark) {
    return toolkit::find::byKey(toolkit::Key("server-" + server(remark)->id()));
  }
  toolkit::Finder inTile(const std::string& remark, const toolkit::Finder& part) {
    return toolkit::find::descendant(tile(remark), part);
  }
  // The remarks of the tiles on screen, in reading order.
  std::vector<std::string> shownOrder() {
    std::vector<std::pair<toolkit::Rect, std::string>> tiles;
    for (toolkit::Element* e : tester.findAll(toolkit::find::byType<ServerGridItem>())) {
      const auto& item = static_cast<const ServerGridItem&>(e->widget());
      tiles.emplace_back(e->renderObject()->globalRect(), item.config->remark());
    }
    std::sort(tiles.begin(), tiles.end(), [](const auto& a, const auto& b) {
      if (a.first.top != b.first.top) return a.first.top < b.first.top;
      return a.first.left < b.first.left;
    });
    std::vector<std::string> out;
    for (auto& [rect, remark] : tiles) out.push_back(remark);
    return out;
  }
  std::string connectLabel() { return tester.textOf(toolkit::find::byKey(toolkit::Key("connect-label"))); }
  void tapKey(const std::string& key) {
    tester.tap(toolkit::find::byKey(toolkit::Key(key)));
    tester.pump();
  }
  bool shows(const std::string& text) { return tester.any(toolkit::find::text(text)); }
  // Whether the message bar shown now has this key.
  bool showingBar(const std::string& key) {
    const toolkit::SnackBar* bar = messages().currentSnackBar();
    return bar != nullptr && bar->key == toolkit::Key(key);
  }
  // Lets virtual time run, frame by frame.
  void run(toolkit::Duration total, toolkit::Duration step = toolkit::Duration(100)) {
    for (toolkit::Duration spent(0); spent < total; spent += step) tester.pump(step);
  }
};

}  // namespace app::testing
