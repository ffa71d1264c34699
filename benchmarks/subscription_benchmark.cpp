// A Base64 subscription of 10,000 mixed share links on the download's road: a plain Base64
// decode and line split of the body (the floor), the parse of the decoded links, the download
// step's unwrapping plus the parse, and the parse with every document built. After the table it
// prints each road's time as a multiple of the floor.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "lib/services/app_log.h"
#include "lib/services/subscription_download.h"
#include "lib/services/subscription_parser.h"
#include "lib/utils/base64.h"
#include "lib/utils/text.h"
#include "tests/lib/mixed_subscription.h"

namespace {

constexpr int kLinks = 10'000;

const std::string& body() {
  static const std::string encoded = app::base64Encode(app::testing::mixedShareLinks(kLinks));
  return encoded;
}

void checkCount(benchmark::State& state, const app::SubscriptionParseResult& result) {
  if (result.configs.size() != kLinks) state.SkipWithError("not every link was read");
}

void DecodeAndSplitOnly(benchmark::State& state) {
  for (auto _ : state) {
    const auto lines = app::splitLines(app::base64Decode(body()));
    benchmark::DoNotOptimize(lines.data());
  }
  state.SetItemsProcessed(state.iterations() * kLinks);
}
BENCHMARK(DecodeAndSplitOnly)->Unit(benchmark::kMillisecond);

void ParseDecodedLinks(benchmark::State& state) {
  app::LogHandler quiet = app::setAppLogHandler(nullptr);
  const std::string content = app::base64Decode(body());
  for (auto _ : state) {
    const auto result = app::SubscriptionParser::parseSubscription(content, "");
    checkCount(state, result);
  }
  state.SetItemsProcessed(state.iterations() * kLinks);
  app::setAppLogHandler(quiet);
}
BENCHMARK(ParseDecodedLinks)->Unit(benchmark::kMillisecond);

void UnwrapAndParse(benchmark::State& state) {
  app::LogHandler quiet = app::setAppLogHandler(nullptr);
  for (auto _ : state) {
    const auto result = app::SubscriptionParser::parseSubscription(app::subscription_download::unwrapBody(body()), "");
    checkCount(state, result);
  }
  state.SetItemsProcessed(state.iterations() * kLinks);
  app::setAppLogHandler(quiet);
}
BENCHMARK(UnwrapAndParse)->Unit(benchmark::kMillisecond);

void UnwrapParseAndBuildDocuments(benchmark::State& state) {
  app::LogHandler quiet = app::setAppLogHandler(nullptr);
  for (auto _ : state) {
    const auto result = app::SubscriptionParser::parseSubscription(app::subscription_download::unwrapBody(body()), "");
    size_t bytes = 0;
    for (const auto& config : result.configs) bytes += config->toFullXrayConfig().dump().size();
    checkCount(state, result);
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(state.iterations() * kLinks);
  app::setAppLogHandler(quiet);
}
BENCHMARK(UnwrapParseAndBuildDocuments)->Unit(benchmark::kMillisecond);

// The console table, keeping each run's CPU time per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.iterations > 0 && !run.error_occurred) cpuTime[run.benchmark_name()] = run.GetAdjustedCPUTime();
    }
  }
  std::map<std::string, double> cpuTime;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const auto floor = reporter.cpuTime.find("DecodeAndSplitOnly");
  if (floor == reporter.cpuTime.end() || floor->second <= 0) return 0;
  const struct {
    const char* name;
    const char* aim;
  } roads[] = {{"ParseDecodedLinks", "aim: within 5x"},
               {"UnwrapAndParse", "aim: within 8x"},
               {"UnwrapParseAndBuildDocuments", "documents too"}};
  std::printf("\nCPU time as a multiple of DecodeAndSplitOnly:\n");
  for (const auto& road : roads) {
    const auto it = reporter.cpuTime.find(road.name);
    if (it != reporter.cpuTime.end()) std::printf("  %-30s %5.1fx  (%s)\n", road.name, it->second / floor->second, road.aim);
  }
  return 0;
}
