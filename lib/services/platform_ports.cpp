/*
 * Wraps the platform's preference store, TCP connector and HTTP client in the port interfaces that
 * the rest of the application uses. The three factory functions at the end are the way in, since
 * the wrapper classes stay private to this file. Preference and stream calls are forwarded
 * directly and return the platform's own futures. Dialing and HTTP requests are coroutines,
 * because their results have to be converted once the platform call completes. Each wrapper shares
 * ownership of the object it wraps.
 */
#include "lib/services/platform_ports.h"

#include <chrono>

namespace app {
namespace {

using namespace std::chrono_literals;

// Reads wait as long as their caller lets them; the callers bound them with their own timers.
constexpr toolkit::Duration kReadLimit = 10min;
// Passed with each write, so a write has its own limit and does not depend on a caller's timer as
// reads do.
constexpr toolkit::Duration kWriteLimit = 30s;

class PlatformPreferences : public Preferences {
 public:
  explicit PlatformPreferences(std::shared_ptr<platform::PreferenceStore> store) : store_(std::move(store)) {}
  toolkit::Future<std::optional<std::string>> getString(const std::string& key) override { return store_->getString(key); }
  toolkit::Future<std::optional<bool>> getBool(const std::string& key) override { return store_->getBool(key); }
  toolkit::Future<void> setString(const std::string& key, const std::string& value) override {
    return store_->setString(key, value);
  }
  toolkit::Future<void> setBool(const std::string& key, bool value) override { return store_->setBool(key, value); }
  toolkit::Future<void> remove(const std::string& key) override { return store_->remove(key); }

 private:
  std::shared_ptr<platform::PreferenceStore> store_;
};

class PlatformTcpStream : public TcpStream {
 public:
  explicit PlatformTcpStream(std::shared_ptr<platform::TcpConnection> connection) : connection_(std::move(connection)) {}
  // Dropping the last reference to the stream closes the connection. After an explicit close()
  // this is a second call on the same connection, so the connection has to accept being closed
  // twice. connection_ must not be null here.
  ~PlatformTcpStream() override { connection_->close(); }
  toolkit::Future<void> write(std::string bytes) override { return connection_->write(std::move(bytes), kWriteLimit); }
  toolkit::Future<std::string> read() override { return connection_->read(4096, kReadLimit); }
  void close() override { connection_->close(); }

 private:
  std::shared_ptr<platform::TcpConnection> connection_;
};

class PlatformTcpDialer : public TcpDialer {
 public:
  explicit PlatformTcpDialer(std::shared_ptr<platform::TcpConnector> connector) : connector_(std::move(connector)) {}
  toolkit::Future<std::shared_ptr<TcpStream>> connect(const std::string& host, uint16_t port,
                                                      toolkit::Duration timeout) override {
    // The local copy lives in the coroutine frame and keeps the connector alive even if the dialer
    // is destroyed while the connect is pending.
    auto connector = connector_;
    std::shared_ptr<platform::TcpConnection> connection = co_await connector->connect(host, port, timeout);
    // From here the stream owns the closing: the connection ends with the last reference to the
    // stream.
    co_return std::make_shared<PlatformTcpStream>(std::move(connection));
  }

 private:
  std::shared_ptr<platform::TcpConnector> connector_;
};

class PlatformHttpGetter : public HttpGetter {
 public:
  explicit PlatformHttpGetter(std::shared_ptr<platform::HttpClient> client) : client_(std::move(client)) {}
  toolkit::Future<HttpGetResponse> get(HttpGetRequest request) override {
    // As in the dialer, the copy keeps the client alive across the wait without needing this
    // object.
    auto client = client_;
    platform::HttpRequest http;
    http.method = "GET";
    http.url = request.url;
    http.headers = request.headers;
    // A zero or negative timeout counts as not given, and the request then keeps the platform's
    // default. A count of 5 is copied, a count of 0 is not.
    if (request.connectTimeout.count() > 0) http.connectTimeout = request.connectTimeout;
    if (request.timeout.count() > 0) http.timeout = request.timeout;
    platform::HttpResponse response = co_await client->send(std::move(http));
    HttpGetResponse result;
    // The status is handed on without being judged, so a 404 answer reaches the caller as an
    // ordinary result with its body.
    result.statusCode = response.statusCode;
    result.body = std::move(response.body);
    co_return result;
  }

 private:
  std::shared_ptr<platform::HttpClient> client_;
};

}  // namespace

std::shared_ptr<Preferences> preferencesOver(std::shared_ptr<platform::PreferenceStore> store) {
  return std::make_shared<PlatformPreferences>(std::move(store));
}

std::shared_ptr<TcpDialer> tcpDialerOver(std::shared_ptr<platform::TcpConnector> connector) {
  return std::make_shared<PlatformTcpDialer>(std::move(connector));
}

std::shared_ptr<HttpGetter> httpGetterOver(std::shared_ptr<platform::HttpClient> client) {
  return std::make_shared<PlatformHttpGetter>(std::move(client));
}

}  // namespace app
