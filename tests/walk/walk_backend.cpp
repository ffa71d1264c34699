// The account backend of the driven walk: the fixtures' account fake (the "signed-out" state's
// account) over HTTP on 127.0.0.1 at the given port (0: a free one, so that walks of other
// checkouts on this machine never meet it). Subscription addresses in its answers point back at
// it, so that nothing the program does after a sign-in leaves the machine. Writes
// "listening <port>" once it listens, then "<METHOD> <path>" of every request it answers, and
// ends when its input closes. With "update", it also offers a newer version of the application
// (whose addresses point back at it), so that the program shows its update banner.
//   walk_backend <port> [update]
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>

#include "lib/utils/json_fields.h"
#include "tests/lib/fixtures/fixture_states.h"
#include "tests/support/loopback_http_server.h"

namespace {

void pointSubscriptionsAt(app::Json& value, const std::string& address) {
  if (value.is_object()) {
    for (auto& [key, item] : value.items()) {
      if (key == "sync_url" && item.is_string()) {
        item = address;
      } else {
        pointSubscriptionsAt(item, address);
      }
    }
  } else if (value.is_array()) {
    for (app::Json& item : value) pointSubscriptionsAt(item, address);
  }
}

app::fixtures::ApiAnswer latestVersionAnswer(const std::string& self) {
  app::fixtures::ApiAnswer answer;
  answer.status = 200;
  answer.contentType = "application/json";
  answer.body = app::dumpCompact(app::Json{{"version", "99.0.0"},
                                           {"url", self + "/download"},
                                           {"download_url", self + "/Quorvel-99.0.0.exe"},
                                           {"size", 48234496}});
  return answer;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3 || (argc == 3 && std::string(argv[2]) != "update")) {
    std::fprintf(stderr, "usage: walk_backend <port> [update]\n");
    return 2;
  }
  const bool offerUpdate = argc == 3;
  const int asked = std::atoi(argv[1]);
  if (asked < 0 || asked > 65535 || (asked == 0 && std::string(argv[1]) != "0")) {
    std::fprintf(stderr, "walk_backend: not a port\n");
    return 2;
  }
  int port = asked;  // the one taken once the server listens
  app::fixtures::FixtureWorld world;
  app::fixtures::applyFixtureState(world, "signed-out");
  std::shared_ptr<app::fixtures::FakeAccountApi> api = world.backend;
  std::mutex output;

  test_support::LoopbackHttpServer server(
      [&](const test_support::ServedRequest& request) {
        app::fixtures::ApiRequest call;
        call.method = request.method;
        const size_t query = request.target.find('?');
        call.path = request.target.substr(0, query);
        if (query != std::string::npos) call.query = request.target.substr(query + 1);
        for (const auto& [name, value] : request.headers) {
          std::string key = name;
          for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
          call.headers[key] = value;
        }
        call.body = request.body;
        const std::string self = "http://127.0.0.1:" + std::to_string(port);
        app::fixtures::ApiAnswer answer =
            offerUpdate && call.path == "/api/app/latest" ? latestVersionAnswer(self) : api->handle(call);
        app::Json body = app::Json::parse(answer.body, nullptr, false);
        if (!body.is_discarded()) {
          pointSubscriptionsAt(body, self + "/subscription");
          answer.body = app::dumpCompact(body);
        }
        {
          std::lock_guard lock(output);
          std::printf("%s %s\n", call.method.c_str(), call.path.c_str());
          std::fflush(stdout);
        }
        test_support::ServedResponse response;
        response.status = answer.status;
        if (!answer.body.empty()) response.headers.emplace_back("Content-Type", answer.contentType);
        response.body = answer.body;
        return response;
      },
      static_cast<uint16_t>(port));
  port = server.port();
  std::printf("listening %d\n", port);
  std::fflush(stdout);
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  return 0;
}
