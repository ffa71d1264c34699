// A subscription server of the driven walk: answers every GET on 127.0.0.1 at the given port
// (0: a free one, so that walks of other checkouts on this machine never meet it) with the bytes
// of the given file as they are at the request, so that the program downloads real subscription
// bodies. The share links in them may point back at this port: it accepts the connections of the
// latency tests too. Writes "listening <port>" once it listens, then "<METHOD> <path>" of every
// request it answers, and "ended" once it no longer listens; it ends when its input closes.
//   walk_subscription_server <port> <body file>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <string>

#include "tests/support/loopback_http_server.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: walk_subscription_server <port> <body file>\n");
    return 2;
  }
  const int port = std::atoi(argv[1]);
  if (port < 0 || port > 65535 || (port == 0 && std::string(argv[1]) != "0")) {
    std::fprintf(stderr, "walk_subscription_server: not a port\n");
    return 2;
  }
  const std::string bodyFile = argv[2];
  std::mutex output;
  {
    test_support::LoopbackHttpServer server(
        [&](const test_support::ServedRequest& request) {
          {
            std::lock_guard lock(output);
            std::printf("%s %s\n", request.method.c_str(), request.target.c_str());
            std::fflush(stdout);
          }
          test_support::ServedResponse response;
          if (request.method != "GET" && request.method != "HEAD") {
            response.status = 405;
            return response;
          }
          std::ifstream in(bodyFile, std::ios::binary);
          if (!in) {
            response.status = 404;
            return response;
          }
          response.headers.emplace_back("Content-Type", "text/plain; charset=utf-8");
          response.body.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
          return response;
        },
        static_cast<uint16_t>(port));
    std::printf("listening %d\n", int(server.port()));
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
    }
  }
  std::printf("ended\n");
  std::fflush(stdout);
  return 0;
}
