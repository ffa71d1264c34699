// One frame of a scrolling home-style grid after a scroll and a rebuild of the whole screen:
// build, layout and paint into a recording canvas, with 20 tiles and with 1,000. Both scroll
// between the same two offsets, at which the 20 tiles still fill the window and its cache margin:
// both then build, lay out and paint the same tiles (checked before the timing, on the recorded
// drawing), and what is left of the difference is work that grows with the number of tiles.
// Prints the ratio of the two medians (CPU time of the frame) beside its aim.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "toolkit/testing/widget_tester.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/provider.h"
#include "toolkit/widgets/scroll.h"

namespace toolkit {
namespace {

// The two offsets the frames alternate between: within the 20 tiles' grid, window and cache
// margin included.
constexpr double kOffsets[] = {100, 300};
constexpr double kAim = 1.3;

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

// The screen with `count` tiles in a window of 1,000 x 700.
struct GridScreen {
  explicit GridScreen(int count) : servers(count) {
    tester.pumpWidget(Provider<Servers>::value(servers, Home(&controller)));
  }
  // A frame after a scroll to `offset` and a notification that rebuilds the whole screen.
  void frameAt(double offset) {
    controller.jumpTo(offset);
    servers.touch();
    tester.pump();
  }
  Servers servers;
  ScrollController controller;
  WidgetTester tester{{1000, 700}};
};

// What the frame drew, in a form two drawings compare by: each operation's kind, bounds and text.
std::vector<std::string> drawing(const RecordingCanvas& canvas) {
  std::vector<std::string> out;
  for (const CanvasOp& op : canvas.ops()) {
    char bounds[96];
    std::snprintf(bounds, sizeof bounds, "%d %.1f %.1f %.1f %.1f ", int(op.kind), op.bounds.left, op.bounds.top,
                  op.bounds.width, op.bounds.height);
    out.push_back(bounds + op.text);
  }
  return out;
}

// Both screens draw the same at both offsets: else the comparison is not like with like.
bool sameDrawings() {
  GridScreen small(20), large(1000);
  for (double offset : kOffsets) {
    small.frameAt(offset);
    large.frameAt(offset);
    if (drawing(small.tester.canvas()) != drawing(large.tester.canvas())) {
      std::fprintf(stderr, "at offset %.0f the screens draw differently: %zu against %zu operations\n", offset,
                   small.tester.canvas().ops().size(), large.tester.canvas().ops().size());
      return false;
    }
  }
  return true;
}

void BM_GridFrame(benchmark::State& state) {
  GridScreen screen(int(state.range(0)));
  size_t frame = 0, ops = 0;
  for (auto _ : state) {
    const size_t at = frame++ % 2;
    screen.frameAt(kOffsets[at]);
    if (at == 0) ops = screen.tester.canvas().ops().size();
  }
  state.counters["ops"] = double(ops);  // at the first offset
}

BENCHMARK(BM_GridFrame)->Arg(20)->Arg(1000)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Keeps the median CPU time of each benchmark as it is reported.
class MedianKeeper : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        medians[run.run_name.args] = run.GetAdjustedCPUTime();
      }
    }
  }
  std::map<std::string, double> medians;
};

}  // namespace
}  // namespace toolkit

int main(int argc, char** argv) {
  if (!toolkit::sameDrawings()) return 1;
  std::printf("both screens draw the same tiles at offsets %.0f and %.0f\n", toolkit::kOffsets[0], toolkit::kOffsets[1]);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  toolkit::MedianKeeper reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto small = reporter.medians.find("20");
  const auto large = reporter.medians.find("1000");
  if (small != reporter.medians.end() && large != reporter.medians.end() && small->second > 0) {
    std::printf("ratio 1,000 / 20 tiles: %.2fx (aim: within %.1fx)\n", large->second / small->second, toolkit::kAim);
  }
  benchmark::Shutdown();
  return 0;
}
