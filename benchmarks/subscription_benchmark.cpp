// A Base64 subscription of 10,000 mixed share links: parsed with every document built, beside a
// plain Base64 decode and line split of the same body. Both report links per second.
#include <benchmark/benchmark.h>

#include <string>

#include "lib/services/app_log.h"
#include "lib/services/subscription_parser.h"
#include "lib/utils/base64.h"
#include "lib/utils/text.h"

namespace {

constexpr int kLinks = 10'000;

std::string makeBody() {
  std::string text;
  for (int i = 0; i < kLinks; ++i) {
    const std::string n = std::to_string(i);
    const std::string port = std::to_string(1000 + i % 60000);
    switch (i % 4) {
      case 0:
        text += "vless://5f2b7c1e-8d3a-4e6f-9b10-2c4d6e8fa0b1@node" + n + ".example.com:" + port +
                "?security=reality&sni=www.example.com&fp=chrome&pbk=Zk9jZXhhbXBsZWtleQ&sid=0a1b&flow=xtls-rprx-vision"
                "#%F0%9F%87%A9%F0%9F%87%AA%20Node%20" + n;
        break;
      case 1:
        text += "vmess://" + app::base64Encode(R"({"v":"2","ps":"Node )" + n + R"(","add":"10.0.)" + std::to_string(i % 250) +
                                               R"(.1","port":")" + port +
                                               R"(","id":"5f2b7c1e-8d3a-4e6f-9b10-2c4d6e8fa0b1","aid":"0","net":"ws","type":"none","host":"cdn.example.com","path":"/ws","tls":"tls","sni":"cdn.example.com"})");
        break;
      case 2:
        text += "trojan://p%40ss" + n + "@node" + n + ".example.net:443?type=grpc&path=svc&sni=node.example.net#Trojan%20" + n;
        break;
      default:
        text += "ss://" + app::base64Encode("chacha20-ietf-poly1305:secret" + n + "@192.0.2." + std::to_string(i % 250) + ":" + port) +
                "#SS%20" + n;
    }
    text += "\n";
  }
  return app::base64Encode(text);
}

const std::string& body() {
  static const std::string encoded = makeBody();
  return encoded;
}

void ParseAndBuildDocuments(benchmark::State& state) {
  app::LogHandler quiet = app::setAppLogHandler(nullptr);
  for (auto _ : state) {
    const std::string content = app::base64Decode(app::normalizeBase64(body()));
    const auto result = app::SubscriptionParser::parseSubscription(content, "");
    size_t bytes = 0;
    for (const auto& config : result.configs) bytes += config->toFullXrayConfig().dump().size();
    if (result.configs.size() != kLinks) state.SkipWithError("not every link was read");
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(state.iterations() * kLinks);
  app::setAppLogHandler(quiet);
}
BENCHMARK(ParseAndBuildDocuments)->Unit(benchmark::kMillisecond);

void DecodeAndSplitOnly(benchmark::State& state) {
  for (auto _ : state) {
    const auto lines = app::splitLines(app::base64Decode(body()));
    benchmark::DoNotOptimize(lines.data());
  }
  state.SetItemsProcessed(state.iterations() * kLinks);
}
BENCHMARK(DecodeAndSplitOnly)->Unit(benchmark::kMillisecond);

}  // namespace
