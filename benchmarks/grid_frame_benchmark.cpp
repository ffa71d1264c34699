// One frame of a scrolling home-style grid: rebuild, layout and paint into a recording canvas.
// With lazy building the cost follows the visible cells, not the number of tiles.

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "toolkit/testing/widget_tester.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/provider.h"
#include "toolkit/widgets/scroll.h"

namespace toolkit {
namespace {

class Servers : public ChangeNotifier {
 public:
  explicit Servers(int count) : count(count) {}
  void touch() { notifyListeners(); }
  int count;
};

WidgetRef tile(int index) {
  TextStyle title{.fontSize = 14, .fontWeight = 600};
  TextStyle small{.color = Color(0xFF666666), .fontSize = 12};
  return Center(ConstrainedBox(
      {0, 240, 0, 190},
      GestureDetector(
          {.onTap = [] {},
           .child = Container({.padding = EdgeInsets::all(12),
                               .decoration = BoxDecoration{.color = Color(0xFFFFFFFF),
                                                           .border = BorderSide{Color(0x22000000), 1},
                                                           .borderRadius = BorderRadius::circular(16),
                                                           .boxShadow = {BoxShadow{Color(0x1A000000), {0, 2}, 8}}},
                               .child = Column(
                                   {Row({Icon(IconData{0x1F1F3, "Emoji", "flag"}, 20.0),
                                         SizedBox::width(8),
                                         Expanded(Text("Server number " + std::to_string(index) + " in a far away land",
                                                       {.style = title, .maxLines = 1, .overflow = TextOverflow::ellipsis}))}),
                                    SizedBox::height(8),
                                    Text("vless \u00b7 tcp \u00b7 tls", {.style = small, .maxLines = 2, .overflow = TextOverflow::ellipsis}),
                                    Spacer(),
                                    Row({DecoratedBox({.color = Color(0xFFE0F2E9), .borderRadius = BorderRadius::circular(8)},
                                                      Padding(EdgeInsets::symmetric(8, 4), Text(std::to_string(40 + index % 200) + " ms", {.style = small}))),
                                         Spacer(),
                                         Icon(IconData{0xE838, "MaterialIcons", "star"}, 18.0)})},
                                   {.crossAxisAlignment = CrossAxisAlignment::start})})})));
}

class Home : public StatelessWidget {
 public:
  explicit Home(ScrollController* controller) : controller(controller) {}
  WidgetRef build(BuildContext& context) const override {
    int count = context.watch<Servers>().count;
    MaxCrossAxisExtentGrid grid{.maxCrossAxisExtent = 260, .mainAxisExtent = 200, .mainAxisSpacing = 10,
                                .crossAxisSpacing = 10};
    return CustomScrollView(
        {SliverToBoxAdapter(Column({SizedBox::height(220), Text("Connect")})),
         SliverPadding(EdgeInsets::only(16, 12, 16, 110),
                       SliverGrid(grid, {count, [](BuildContext&, int i) { return tile(i); }}))},
        {.controller = controller, .alwaysScrollable = true});
  }
  ScrollController* controller;
};

void BM_GridFrame(benchmark::State& state) {
  Servers servers(int(state.range(0)));
  ScrollController controller;
  WidgetTester tester({1000, 700});
  tester.pumpWidget(Provider<Servers>::value(servers, Home(&controller)));
  double offset = 0;
  for (auto _ : state) {
    double max = controller.position().maxScrollExtent();
    offset = max > 0 ? std::fmod(offset + 157, max) : 0;
    controller.jumpTo(offset);
    servers.touch();  // the whole screen rebuilds, as after a provider notification
    tester.pump();
    benchmark::DoNotOptimize(tester.canvas().ops().size());
  }
  state.counters["ops"] = double(tester.canvas().ops().size());
}

BENCHMARK(BM_GridFrame)->Arg(20)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace toolkit
