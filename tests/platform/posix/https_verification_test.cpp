// Certificates are verified: an https server on 127.0.0.1 with a self-signed certificate is
// refused (host build; its TLS comes from OpenSSL).
#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <atomic>

#include "platform/http_transport.h"
#include "tests/support/loopback_listener.h"

namespace platform {
namespace {

// Builds a throwaway key and certificate in memory and offers them from a local TLS server, to
// show that the client gives up during the handshake. The certificate is otherwise plausible, with
// current dates and a matching name, so what remains to object to is that nobody known has signed
// it.
struct SelfSigned {
  EVP_PKEY* key = EVP_RSA_gen(2048);
  X509* cert = X509_new();
  SelfSigned() {
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    // Issuer equal to subject, signed with its own key, is what makes it self-signed. Signing
    // comes last because the signature covers the fields set above.
    X509_set_issuer_name(cert, name);
    X509_sign(cert, key, EVP_sha256());
  }
  ~SelfSigned() {
    X509_free(cert);
    EVP_PKEY_free(key);
  }
};

TEST(HttpsVerificationTest, SelfSignedCertificateIsRefused) {
  SelfSigned identity;
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  ASSERT_EQ(SSL_CTX_use_certificate(ctx, identity.cert), 1);
  ASSERT_EQ(SSL_CTX_use_PrivateKey(ctx, identity.key), 1);
  std::atomic<bool> served{false};
  {
    // The context outlives this block because the handler creates its sessions from it; it is
    // freed only after the listener is gone.
    test_support::LoopbackListener listener([&](test_support::Peer& peer) {
      SSL* ssl = SSL_new(ctx);
      SSL_set_fd(ssl, peer.native());
      // The result is 1 only after a complete handshake. A client that rejects the certificate
      // breaks it off, so served stays false.
      if (SSL_accept(ssl) == 1) {
        char buffer[1024];
        SSL_read(ssl, buffer, sizeof buffer);
        const char answer[] = "HTTP/1.1 200 OK\r\nContent-Length: 6\r\nConnection: close\r\n\r\nsecret";
        SSL_write(ssl, answer, sizeof answer - 1);
        served = true;
      }
      SSL_free(ssl);
    });
    auto transport = createSystemHttpTransport();
    HttpRequest request;
    request.url = "https://127.0.0.1:" + std::to_string(listener.port()) + "/";
    request.timeout = std::chrono::seconds(10);
    try {
      performHttp(*transport, request, nullptr, CancelToken());
      ADD_FAILURE() << "an unverified certificate was accepted";
    } catch (const HttpException& e) {
      // A client that merely hung would give Timeout after 10 seconds instead.
      EXPECT_EQ(e.kind(), HttpException::Kind::Network) << e.what();
    }
  }
  EXPECT_FALSE(served);
  SSL_CTX_free(ctx);
}

}  // namespace
}  // namespace platform
