#pragma once
// The tests' scripted HTTP layer, with what a fuzz target checks about every
// call kept as plain values: the host, port, object and flags of each
// request, and any handle closed that was not open (a handle closed twice).

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/fake_inet.h"

namespace idwatch::fuzz {

class CapturingInet : public test::FakeInet {
 public:
  struct Request {
    std::string host;
    std::uint16_t port = 0;
    std::string object;
    std::uint32_t flags = 0;
  };

  CapturingInet() { Record(false); }

  InetHandle InternetOpenA(const char* agent, std::uint32_t accessType, const char* proxy, const char* proxyBypass,
                           std::uint32_t flags) override {
    ++sessions;
    return FakeInet::InternetOpenA(agent, accessType, proxy, proxyBypass, flags);
  }
  InetHandle InternetConnectA(InetHandle session, const char* serverName, std::uint16_t serverPort,
                              const char* userName, const char* password, std::uint32_t service, std::uint32_t flags,
                              std::uintptr_t context) override {
    requests.push_back({serverName ? serverName : "", serverPort, {}, 0});
    return FakeInet::InternetConnectA(session, serverName, serverPort, userName, password, service, flags, context);
  }
  InetHandle HttpOpenRequestA(InetHandle connection, const char* verb, const char* objectName, const char* version,
                              const char* referrer, const char** acceptTypes, std::uint32_t flags,
                              std::uintptr_t context) override {
    if (!requests.empty()) {
      requests.back().object = objectName ? objectName : "";
      requests.back().flags = flags;
    }
    return FakeInet::HttpOpenRequestA(connection, verb, objectName, version, referrer, acceptTypes, flags, context);
  }
  bool InternetCloseHandle(InetHandle handle) override {
    const bool known = FakeInet::InternetCloseHandle(handle);
    if (!known) ++unknownCloses;
    return known;
  }

  int sessions = 0;
  int unknownCloses = 0;
  std::vector<Request> requests;
};

}  // namespace idwatch::fuzz
