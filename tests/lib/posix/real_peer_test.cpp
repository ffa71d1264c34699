// Documents built by toFullXrayConfig from parsed share links, run by Debian's v2ray core
// against local servers (v2ray inbounds, ss-server, trojan); a page from a local HTTP server is
// fetched through the document's SOCKS inbound on 127.0.0.1:10808. All traffic stays on
// 127.0.0.1.
//
// v2ray 4.34 has no REALITY, xhttp or gRPC transport and ignores "flow" and "fingerprint";
// those parts of the document are checked by the golden documents in xray_document_test.cpp
// (VlessOutbounds: REALITY, vision flow, xhttp, gRPC; TrojanOutbounds: gRPC).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "lib/subscriptions/subscription_parser.h"
#include "lib/utils/base64.h"
#include "lib/utils/percent_encoding.h"
#include "tests/lib/posix/peer_programs.h"
#include "tests/support/loopback_http_server.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The same number as testing::kLocalSocksPort. The client document fixes it, so it cannot be
// chosen per test as the server ports are.
constexpr int kSocksPort = 10808;
constexpr char kPage[] = "hello through the tunnel";
// Goes into both the server settings and the share links; the two sides must agree or the server
// refuses the client.
constexpr char kUuid[] = "5f2b7c1e-8d3a-4e6f-9b10-2c4d6e8fa0b1";

using testing::freePort;
using testing::LoggedChild;
using testing::portOpen;

bool waitForPort(int port) {
  return testing::waitFor([port] { return portOpen(port); });
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void writeFile(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

// Loops because send may accept only part of the data. MSG_NOSIGNAL turns a closed peer into a
// false result instead of a SIGPIPE that would end the test program.
bool sendAll(int fd, const std::string& data) {
  size_t sent = 0;
  while (sent < data.size()) {
    const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

// TCP may deliver a reply in pieces, so this reads until `count` bytes are there. It gives false
// if the peer closes, an error occurs or the receive timeout passes first; `out` has its full size
// even then, so its content counts only on true.
bool receiveExactly(int fd, size_t count, std::string& out) {
  out.resize(count);
  size_t got = 0;
  while (got < count) {
    const ssize_t n = ::recv(fd, out.data() + got, count - got, 0);
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  return true;
}

// GET / from 127.0.0.1:targetPort through the SOCKS5 inbound; gives the whole answer or a
// description of where it failed.
std::string fetchThroughSocks(int targetPort) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // Each recv gives up after 20 s, so a tunnel that goes quiet fails the test instead of hanging
  // it.
  const timeval timeout{20, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(kSocksPort);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string reply;
  std::string answer;
  // Each step runs only if the one before it succeeded. A failure leaves its description in
  // `answer`, which can't contain the page text, so the caller's check fails and prints the
  // reason.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    answer = "no SOCKS inbound";
  } else if (!sendAll(fd, std::string("\x05\x01\x00", 3)) || !receiveExactly(fd, 2, reply) || reply[1] != 0) {
    // The greeting offers one method, 0 (no authentication), and the second reply byte must accept
    // it. The explicit length 3 is needed because the message ends in a zero byte, which a plain C
    // string would drop.
    answer = "SOCKS greeting failed";
  } else {
    // Version 5, command 1 (connect), a reserved zero and address type 1 (IPv4), then 127.0.0.1.
    // The length 8 keeps the embedded zeros.
    std::string request("\x05\x01\x00\x01\x7F\x00\x00\x01", 8);
    // The port goes high byte first: 8080 is 0x1F90, so 0x1F is sent and then 0x90.
    request += static_cast<char>(targetPort >> 8);
    request += static_cast<char>(targetPort & 0xFF);
    if (!sendAll(fd, request) || !receiveExactly(fd, 10, reply) || reply[1] != 0) {
      // The reply is 10 bytes for an IPv4 address: 4 of header, 4 of address and 2 of port. Its
      // second byte is 0 on success. Reading exactly 10 leaves the HTTP answer untouched in the
      // socket.
      answer = "SOCKS connect failed";
    } else if (!sendAll(fd, "GET / HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n")) {
      answer = "request not sent";
    } else {
      // Read up to the end of the body: the tunnel may pass the close on only later.
      char buffer[4096];
      ssize_t n;
      while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) {
        answer.append(buffer, static_cast<size_t>(n));
        // Both searches start over on the whole answer after each recv, since a header may be
        // split between two reads.
        const size_t headerEnd = answer.find("\r\n\r\n");
        const size_t lengthAt = answer.find("Content-Length: ");
        // The length must stand before the blank line, so the same words in a body don't count.
        // The number starts 16 characters on, past "Content-Length: ". For the 24-byte page with
        // the blank line at offset 80, reading stops at 80 + 4 + 24 = 108 bytes. Without that
        // header the loop runs until the close or the timeout.
        if (headerEnd != std::string::npos && lengthAt != std::string::npos && lengthAt < headerEnd &&
            answer.size() >= headerEnd + 4 + std::stoul(answer.substr(lengthAt + 16))) {
          break;
        }
      }
    }
  }
  ::close(fd);
  return answer;
}

// The shell's own lookup decides, by its exit status, so the program itself isn't run.
bool hasProgram(const char* name) {
  return std::system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0;
}

// Certificates, the scratch directory and the HTTP server are made once for the suite; the lock on
// the SOCKS port is taken anew for each test. A test starts a server on a free port and hands it
// to expectPageThrough with a matching share link. The page then travels from the HTTP server
// through that server and a v2ray client to the SOCKS inbound.
class RealPeer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id keeps the files of test programs running at the same time apart.
    dir_ = new fs::path(fs::temp_directory_path() / ("quorvel-peers-" + std::to_string(::getpid())));
    fs::create_directories(*dir_ / "certs");
    // A CA made for this run; the server certificate names localhost and 127.0.0.1.
    const std::string script = "cd '" + dir_->string() + "' && { "
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj /CN=QuorvelTestCA "
        "-keyout ca.key -out ca.pem && "
        "openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj /CN=localhost "
        "-keyout server.key -out server.csr && "
        "printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\\nbasicConstraints=CA:FALSE\\n' > ext.cnf && "
        "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile ext.cnf "
        "-out server.pem; } >openssl.log 2>&1";
    // The commands are joined with &&, so the first failure gives a nonzero status. The result is
    // only stored here; SetUp reports it together with openssl.log.
    certsMade_ = std::system(script.c_str()) == 0;

    http_ = new test_support::LoopbackHttpServer();
    // The page every test looks for; it is served at "/", the path fetchThroughSocks asks for.
    http_->route("/", [](const test_support::ServedRequest&) {
      return test_support::ServedResponse::content(kPage, "text/plain");
    });
    httpPort_ = http_->port();
  }

  static void TearDownTestSuite() {
    delete http_;
    fs::remove_all(*dir_);
    delete dir_;
  }

  void SetUp() override {
    // Comes before the certificate check, so a machine without v2ray skips the tests even if
    // openssl failed as well.
    if (!hasProgram("v2ray")) GTEST_SKIP() << "v2ray is not installed";
    ASSERT_TRUE(certsMade_) << readFile(*dir_ / "openssl.log");
    // Port 10808 is fixed: other test runs on this machine take the same lock.
    portLock_ = std::make_unique<testing::SocksPortLock>();
    // A lock that could not be taken would let two test programs meet on the port, so the test
    // stops here.
    ASSERT_TRUE(portLock_->held());
    // Gives a listener that is still shutting down up to 400 × 50 ms = 20 s to leave. Without the
    // check that follows, the fetch could reach a foreign proxy and prove nothing about the
    // document under test.
    for (int i = 0; i < 400 && portOpen(kSocksPort); ++i) std::this_thread::sleep_for(50ms);
    ASSERT_FALSE(portOpen(kSocksPort)) << "something else listens on 127.0.0.1:10808";
  }

  // Uses `dir_`, so it works only between SetUpTestSuite and TearDownTestSuite.
  static fs::path path(const std::string& name) { return *dir_ / name; }
  static std::string certFile() { return path("server.pem").string(); }
  static std::string keyFile() { return path("server.key").string(); }

  // A v2ray server with one inbound on `port`; its stream settings are given as JSON text.
  static std::unique_ptr<LoggedChild> startV2rayServer(const std::string& name, int port, const std::string& protocol,
                                                 const std::string& settings, const std::string& stream) {
    // `settings` and `stream` are inserted as they are, so each must be a complete JSON object.
    // The "freedom" outbound connects straight to the target the client asked for, here the HTTP
    // server.
    const std::string config = R"({"log":{"loglevel":"warning"},"inbounds":[{"listen":"127.0.0.1","port":)" +
                               std::to_string(port) + R"(,"protocol":")" + protocol + R"(","settings":)" + settings +
                               R"(,"streamSettings":)" + stream + R"(}],"outbounds":[{"protocol":"freedom"}]})";
    // `name` picks the config and log file names; the client adds its own suffixes, so the two
    // sides of one test don't overwrite each other.
    writeFile(path(name + "-server.json"), config);
    return std::make_unique<LoggedChild>(std::vector<std::string>{"v2ray", "-config", path(name + "-server.json").string()},
                                   path(name + "-server.log"));
  }

  // `extra` lands after the closing brace of tlsSettings, so it must start with a comma. For "ws"
  // with ,"wsSettings":{"path":"/ws"} the object holds network, security, tlsSettings and
  // wsSettings side by side.
  static std::string tlsStream(const std::string& network, const std::string& extra = "") {
    return R"({"network":")" + network + R"(","security":"tls","tlsSettings":{"certificates":[{"certificateFile":")" +
           certFile() + R"(","keyFile":")" + keyFile() + R"("}]})" + extra + "}";
  }

  // Parses the link, runs its full document in a v2ray client and fetches the page.
  void expectPageThrough(const std::string& name, const std::string& link, LoggedChild& server, int serverPort) {
    // Waiting for the server first keeps a slow start from looking like a tunnel failure.
    ASSERT_TRUE(waitForPort(serverPort)) << name << " server did not start:\n" << server.output();
    const auto parsed = SubscriptionParser::parsePlainTextSubscription(link);
    // An ASSERT, because the next line reads configs[0].
    ASSERT_EQ(parsed.configs.size(), 1u) << name;
    writeFile(path(name + "-client.json"), parsed.configs[0]->toFullXrayConfig().dump(2));
    // Go programs such as v2ray take their root certificates from SSL_CERT_FILE and SSL_CERT_DIR.
    // Pointing the second at an empty directory leaves the test CA as the only root, so the
    // system's store plays no part.
    fs::create_directories(path("empty-cert-dir"));
    // A local object, so the client is stopped on every way out of this function, the failed
    // ASSERT below included, and port 10808 is given up while the server still runs.
    LoggedChild client({"v2ray", "-config", path(name + "-client.json").string()}, path(name + "-client.log"),
                 {{"SSL_CERT_FILE", path("ca.pem").string()}, {"SSL_CERT_DIR", path("empty-cert-dir").string()}});
    ASSERT_TRUE(waitForPort(kSocksPort)) << name << " client did not start:\n" << client.output();
    const std::string answer = fetchThroughSocks(httpPort_);
    // Searches the whole answer, headers included. On failure the message carries the answer and
    // both logs, as the files are deleted after the suite.
    EXPECT_NE(answer.find(kPage), std::string::npos)
        << name << ": " << answer << "\nclient:\n" << client.output() << "\nserver:\n" << server.output();
  }

  static fs::path* dir_;
  static bool certsMade_;
  static test_support::LoopbackHttpServer* http_;
  static int httpPort_;
  // Lives as long as the fixture, so the lock is held through the whole test body and SetUp's
  // wait.
  std::unique_ptr<testing::SocksPortLock> portLock_;
};

fs::path* RealPeer::dir_ = nullptr;
bool RealPeer::certsMade_ = false;
test_support::LoopbackHttpServer* RealPeer::http_ = nullptr;
int RealPeer::httpPort_ = 0;

// The link is one base64 text of the whole JSON object, with no readable host or port.
std::string vmessLink(const std::string& json) { return "vmess://" + base64Encode(json); }

// Here "port" and "aid" are JSON strings; the WebSocket test gives the port as a number and leaves
// "aid" out, so the parser has to take both forms.
TEST_F(RealPeer, VmessOverTcp) {
  const int port = freePort();
  auto server = startV2rayServer("vmess-tcp", port, "vmess", R"({"clients":[{"id":")" + std::string(kUuid) + R"(","alterId":0}]})",
                                 R"({"network":"tcp"})");
  expectPageThrough("vmess-tcp",
                    vmessLink(R"({"v":"2","ps":"VMess tcp","add":"127.0.0.1","port":")" + std::to_string(port) +
                              R"(","id":")" + kUuid + R"(","aid":"0","net":"tcp","type":"none"})"),
                    *server, port);
}

TEST_F(RealPeer, VmessOverWebSocketWithTls) {
  const int port = freePort();
  auto server = startV2rayServer("vmess-ws-tls", port, "vmess", R"({"clients":[{"id":")" + std::string(kUuid) + R"(","alterId":0}]})",
                                 tlsStream("ws", R"(,"wsSettings":{"path":"/ws"})"));
  expectPageThrough("vmess-ws-tls",
                    vmessLink(R"({"v":"2","ps":"VMess ws tls","add":"127.0.0.1","port":)" + std::to_string(port) +
                              R"(,"id":")" + kUuid + R"(","net":"ws","path":"/ws","host":"localhost","tls":"tls","sni":"localhost"})"),
                    *server, port);
}

// "tls": "tls" without "sni": the server name comes from "host".
TEST_F(RealPeer, VmessTlsWithoutSniTakesTheHost) {
  const int port = freePort();
  auto server = startV2rayServer("vmess-tls-host", port, "vmess", R"({"clients":[{"id":")" + std::string(kUuid) + R"(","alterId":0}]})",
                                 tlsStream("tcp"));
  expectPageThrough("vmess-tls-host",
                    vmessLink(R"({"v":"2","add":"127.0.0.1","port":")" + std::to_string(port) + R"(","id":")" + kUuid +
                              R"(","net":"tcp","host":"localhost","tls":"tls","sni":""})"),
                    *server, port);
}

TEST_F(RealPeer, VlessOverTcp) {
  const int port = freePort();
  auto server = startV2rayServer("vless-tcp", port, "vless", R"({"clients":[{"id":")" + std::string(kUuid) + R"("}],"decryption":"none"})",
                                 R"({"network":"tcp"})");
  expectPageThrough("vless-tcp", "vless://" + std::string(kUuid) + "@127.0.0.1:" + std::to_string(port) + "?security=none#VLESS",
                    *server, port);
}

// The server's path holds a space, written as "+" in the link: "%2Fv+ws" must decode to "/v ws". A
// parser that kept the plus would ask for another path and get no page.
TEST_F(RealPeer, VlessOverWebSocketWithTls) {
  const int port = freePort();
  auto server = startV2rayServer("vless-ws-tls", port, "vless", R"({"clients":[{"id":")" + std::string(kUuid) + R"("}],"decryption":"none"})",
                                 tlsStream("ws", R"(,"wsSettings":{"path":"/v ws"})"));
  expectPageThrough("vless-ws-tls",
                    "vless://" + std::string(kUuid) + "@127.0.0.1:" + std::to_string(port) +
                        "?security=tls&type=ws&path=%2Fv+ws&host=localhost&sni=localhost&fp=chrome#VLESS%20ws",
                    *server, port);
}

// The password holds reserved characters: the link carries them percent-encoded.
TEST_F(RealPeer, TrojanWithTlsAgainstV2ray) {
  const int port = freePort();
  // The same password stands in the server JSON below, unencoded; change both together. Left raw
  // in the link, its "@" or "#" could be read as the end of the user part or the start of the
  // name.
  const std::string password = "p@ss:w/rd?#1";
  auto server = startV2rayServer("trojan-tls", port, "trojan", R"({"clients":[{"password":"p@ss:w/rd?#1"}]})", tlsStream("tcp"));
  expectPageThrough("trojan-tls",
                    "trojan://" + encodeUriComponent(password) + "@127.0.0.1:" + std::to_string(port) + "?sni=localhost#Trojan",
                    *server, port);
}

// The link has neither "sni" nor a security setting, while the server accepts only TLS. The page
// arrives only if the parser turns TLS on for trojan links by itself.
TEST_F(RealPeer, TrojanOverWebSocketWithTlsFromHost) {
  const int port = freePort();
  auto server = startV2rayServer("trojan-ws", port, "trojan", R"({"clients":[{"password":"pw"}]})",
                                 tlsStream("ws", R"(,"wsSettings":{"path":"/t"})"));
  expectPageThrough("trojan-ws", "trojan://pw@127.0.0.1:" + std::to_string(port) + "?type=ws&path=%2Ft&host=localhost#T",
                    *server, port);
}

TEST_F(RealPeer, ShadowsocksAgainstV2ray) {
  const int port = freePort();
  auto server = startV2rayServer("ss-v2ray", port, "shadowsocks", R"({"method":"aes-128-gcm","password":"s3cret:x","network":"tcp"})",
                                 R"({"network":"tcp"})");
  expectPageThrough("ss-v2ray", "ss://" + base64Encode("aes-128-gcm:s3cret:x@127.0.0.1:" + std::to_string(port)) + "#SS",
                    *server, port);
}

TEST_F(RealPeer, ShadowsocksAgainstSsServer) {
  if (!hasProgram("ss-server")) GTEST_SKIP() << "ss-server is not installed";
  const int port = freePort();
  auto server = std::make_unique<LoggedChild>(
      std::vector<std::string>{"ss-server", "-s", "127.0.0.1", "-p", std::to_string(port), "-k", "pw", "-m",
                               "chacha20-ietf-poly1305"},
      path("ss-server.log"));
  // The other link form: only method and password are encoded, with the address left readable. The
  // 25 bytes encode to 36 characters ending in "==", and cutting at the first "=" leaves 34, so
  // the parser must accept base64 without padding.
  const std::string userInfo = base64Encode("chacha20-ietf-poly1305:pw");
  expectPageThrough("ss-server", "ss://" + userInfo.substr(0, userInfo.find('=')) + "@127.0.0.1:" + std::to_string(port) + "#SS",
                    *server, port);
}

TEST_F(RealPeer, TrojanAgainstTrojanServer) {
  if (!hasProgram("trojan")) GTEST_SKIP() << "trojan is not installed";
  const int port = freePort();
  // The trojan server hands connections that don't speak its protocol to the remote address, which
  // here is the test's own HTTP server. Unlike the v2ray servers it takes certificate and key
  // paths in its "ssl" object.
  writeFile(path("trojan.json"), R"({"run_type":"server","local_addr":"127.0.0.1","local_port":)" + std::to_string(port) +
                                     R"(,"remote_addr":"127.0.0.1","remote_port":)" + std::to_string(httpPort_) +
                                     R"(,"password":["tr0jan"],"log_level":2,"ssl":{"cert":")" + certFile() +
                                     R"(","key":")" + keyFile() + R"("}})");
  auto server = std::make_unique<LoggedChild>(std::vector<std::string>{"trojan", "-c", path("trojan.json").string()},
                                        path("trojan.log"));
  expectPageThrough("trojan-gfw", "trojan://tr0jan@127.0.0.1:" + std::to_string(port) + "?sni=localhost#T", *server, port);
}

}  // namespace
}  // namespace app
