#pragma once
// HTTPS for the tests: a TLS front (tls_relay.py, a process of its own) for
// the raw HTTP test server, and a test authority made trusted for as long as
// an object lives.
//
//   RawHttpServer server;
//   TlsRelay relay(server.Port(), TestCertificate::kTrusted);
//   relay.Address("/f?kw=x")         // "https://localhost:PORT/f?kw=x"
//   TrustedAuthority trust;          // the trusted test authority, trusted until it goes
//
// The certificates are made at configure time (cmake/make-test-certificates.cmake):
// each test authority signs one certificate for "localhost"; nobody ever
// trusts the "untrusted" one. Natively the relay runs under python3; under
// Wine, the Windows test starts the same Linux process (Wine runs Linux
// programs named by their Z: path).
//
// Trust: natively, libcurl is given the authority's file through the
// environment variable CURL_CA_BUNDLE, which the HTTP layer honours when set
// (and which then replaces the system's list), and the variable is put back as
// it was (a value the machine had is kept); under Wine, the authority goes
// into the current user's registry part of the "Root" certificate store and
// is taken out again. Wine's WinInet also checks revocation: each test
// certificate names its authority's (empty) revocation list as a file.

#include <cstdint>
#include <string>
#include <string_view>

#include "tests/support/scoped_environment.h"

namespace idwatch::test {

enum class TestCertificate { kTrusted, kUntrusted };

// False when the build made no certificates (openssl was missing).
bool HaveTestCertificates();

class TlsRelay {
 public:
  // Starts the relay in front of 127.0.0.1:backendPort with the certificate
  // for "localhost" of the given authority, and waits until it listens.
  TlsRelay(std::uint16_t backendPort, TestCertificate certificate);
  // Tells the relay to end, and waits for it (natively).
  ~TlsRelay();
  TlsRelay(const TlsRelay&) = delete;
  TlsRelay& operator=(const TlsRelay&) = delete;

  // False when the relay could not be started; Error() says why.
  bool Started() const { return port_ != 0; }
  const std::string& Error() const { return error_; }
  std::uint16_t Port() const { return port_; }
  // "https://localhost:PORT" followed by pathAndQuery.
  std::string Address(std::string_view pathAndQuery = "/") const;

 private:
  std::string portFile_;  // as the relay names it (a Linux path)
  std::uint16_t port_ = 0;
  std::string error_;
  std::intptr_t process_ = 0;
};

// The trusted test authority is trusted while this object lives.
class TrustedAuthority {
 public:
  TrustedAuthority();
  ~TrustedAuthority();
  TrustedAuthority(const TrustedAuthority&) = delete;
  TrustedAuthority& operator=(const TrustedAuthority&) = delete;
  bool Trusted() const { return trusted_; }
  const std::string& Error() const { return error_; }

 private:
  bool trusted_ = false;
  std::string error_;
  const void* certificate_ = nullptr;  // Windows: the authority, to find it in the store again
  ScopedEnvironment environment_;      // natively: CURL_CA_BUNDLE while trusted
};

}  // namespace idwatch::test
