// A Base64 subscription of 10,000 and of 50,000 share links named as real panels name them (long
// remarks with a flag and a city in Cyrillic) on the download's road. The floor is the plainest
// fast way to read the same body: a table-driven Base64 decode into one buffer and a split into
// string views with memchr. Against it: the parse of the decoded links, the download step's
// unwrapping plus the parse, and that with every Xray document built. After the table it prints
// each road's time as a multiple of the floor, and the peak of memory in use during unwrapping
// plus parsing as a multiple of the body's size, each with its aim.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "lib/subscriptions/subscription_download.h"
#include "lib/subscriptions/subscription_parser.h"
#include "lib/utils/app_log.h"
#include "lib/utils/base64.h"
#include "tests/lib/mixed_subscription.h"

// Bytes in use through operator new, and their peak since the last reset.
namespace {
std::atomic<size_t> liveBytes{0};
std::atomic<size_t> peakBytes{0};

void noteAllocated(void* block) {
  if (block == nullptr) return;
  const size_t now = liveBytes += malloc_usable_size(block);
  size_t peak = peakBytes.load();
  while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
  }
}
}  // namespace

void* operator new(size_t size) {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  noteAllocated(block);
  return block;
}
void operator delete(void* block) noexcept {
  if (block != nullptr) liveBytes -= malloc_usable_size(block);
  std::free(block);
}
void operator delete(void* block, size_t) noexcept { operator delete(block); }

namespace {

const std::string& body(int links) {
  static std::map<int, std::string> bodies;
  auto it = bodies.find(links);
  if (it == bodies.end()) it = bodies.emplace(links, app::base64Encode(app::testing::realisticShareLinks(links))).first;
  return it->second;
}

void checkCount(benchmark::State& state, const app::SubscriptionParseResult& result) {
  if (result.configs.size() != static_cast<size_t>(state.range(0))) state.SkipWithError("not every link was read");
}

// The floor: one table lookup a character into a buffer of the decoded size, then views of the
// lines found with memchr.
constexpr std::array<int8_t, 256> kPlainSextets = [] {
  std::array<int8_t, 256> table{};
  table.fill(-1);
  const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(alphabet[i])] = static_cast<int8_t>(i);
  return table;
}();

size_t plainDecode(std::string_view text, std::string& out) {
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  out.resize(text.size() * 3 / 4);
  char* to = out.data();
  uint32_t bits = 0;
  int count = 0;
  for (const char c : text) {
    bits = (bits << 6) | static_cast<uint32_t>(kPlainSextets[static_cast<unsigned char>(c)]);
    if (++count == 4) {
      *to++ = static_cast<char>(bits >> 16);
      *to++ = static_cast<char>(bits >> 8);
      *to++ = static_cast<char>(bits);
      count = 0;
    }
  }
  if (count == 3) {
    *to++ = static_cast<char>(bits >> 10);
    *to++ = static_cast<char>(bits >> 2);
  } else if (count == 2) {
    *to++ = static_cast<char>(bits >> 4);
  }
  return static_cast<size_t>(to - out.data());
}

void PlainDecodeAndSplit(benchmark::State& state) {
  const std::string& wrapped = body(int(state.range(0)));
  std::string decoded;
  std::vector<std::string_view> lines;
  for (auto _ : state) {
    const size_t size = plainDecode(wrapped, decoded);
    lines.clear();
    const char* at = decoded.data();
    const char* end = decoded.data() + size;
    while (at < end) {
      const char* newline = static_cast<const char*>(std::memchr(at, '\n', size_t(end - at)));
      if (newline == nullptr) newline = end;
      if (newline > at) lines.emplace_back(at, size_t(newline - at));
      at = newline + 1;
    }
    benchmark::DoNotOptimize(lines.data());
  }
  if (lines.size() != static_cast<size_t>(state.range(0))) state.SkipWithError("not every line was found");
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(PlainDecodeAndSplit)->Arg(10'000)->Arg(50'000)->Unit(benchmark::kMillisecond);

void ParseDecodedLinks(benchmark::State& state) {
  app::LogHandler quiet = app::setAppLogHandler(nullptr);
  const std::string content = app::base64Decode(body(int(state.range(0))));
  for (auto _ : state) {
    const auto result = app::SubscriptionParser::parseSubscription(content, "");
    checkCount(state, result);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  app::setAppLogHandler(quiet);
}
BENCHMARK(ParseDecodedLinks)->Arg(10'000)->Arg(50'000)->Unit(benchmark::kMillisecond);

void UnwrapAndParse(benchmark::State& state) {
  app::LogHandler quiet = app::setAppLogHandler(nullptr);
  const std::string& wrapped = body(int(state.range(0)));
  for (auto _ : state) {
    const auto result = app::SubscriptionParser::parseSubscription(app::subscription_download::unwrapBody(wrapped), "");
    checkCount(state, result);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  app::setAppLogHandler(quiet);
}
BENCHMARK(UnwrapAndParse)->Arg(10'000)->Arg(50'000)->Unit(benchmark::kMillisecond);

void UnwrapParseAndBuildDocuments(benchmark::State& state) {
  app::LogHandler quiet = app::setAppLogHandler(nullptr);
  const std::string& wrapped = body(int(state.range(0)));
  for (auto _ : state) {
    const auto result = app::SubscriptionParser::parseSubscription(app::subscription_download::unwrapBody(wrapped), "");
    size_t bytes = 0;
    for (const auto& config : result.configs) bytes += config->toFullXrayDocument().size();
    checkCount(state, result);
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  app::setAppLogHandler(quiet);
}
BENCHMARK(UnwrapParseAndBuildDocuments)->Arg(10'000)->Arg(50'000)->Unit(benchmark::kMillisecond);

// The peak of memory in use while one body is unwrapped and parsed, over the body's size.
double peakMemoryRatio(int links) {
  app::LogHandler quiet = app::setAppLogHandler(nullptr);
  const std::string& wrapped = body(links);
  const size_t before = liveBytes.load();
  peakBytes = before;
  {
    const auto result = app::SubscriptionParser::parseSubscription(app::subscription_download::unwrapBody(wrapped), "");
    benchmark::DoNotOptimize(result.configs.data());
  }
  app::setAppLogHandler(quiet);
  return double(peakBytes.load() - before) / double(wrapped.size());
}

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
  const struct {
    const char* name;
    double aim;
  } roads[] = {{"ParseDecodedLinks", 5}, {"UnwrapAndParse", 8}, {"UnwrapParseAndBuildDocuments", 15}};
  for (const int links : {10'000, 50'000}) {
    const std::string suffix = "/" + std::to_string(links);
    const auto floor = reporter.cpuTime.find("PlainDecodeAndSplit" + suffix);
    if (floor == reporter.cpuTime.end() || floor->second <= 0) continue;
    std::printf("\n%d links, CPU time as a multiple of PlainDecodeAndSplit:\n", links);
    for (const auto& road : roads) {
      const auto it = reporter.cpuTime.find(road.name + suffix);
      if (it == reporter.cpuTime.end()) continue;
      const double ratio = it->second / floor->second;
      std::printf("  %-30s %6.1fx  (aim: within %.0fx)%s\n", road.name, ratio, road.aim, ratio <= road.aim ? "" : "  MISSED");
    }
    const double memory = peakMemoryRatio(links);
    std::printf("  %-30s %6.1fx  (aim: within 12x of the body's size)%s\n", "peak memory, unwrap and parse", memory,
                memory <= 12 ? "" : "  MISSED");
  }
  return 0;
}
