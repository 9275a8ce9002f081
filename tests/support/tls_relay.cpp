#include "tests/support/tls_relay.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <wincrypt.h>
#else
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
extern char** environ;
#endif

#ifndef IDWATCH_TEST_TLS_DIR
#error "IDWATCH_TEST_TLS_DIR must name the directory of the test certificates (empty: none)"
#endif
#ifndef IDWATCH_TLS_RELAY_SCRIPT
#error "IDWATCH_TLS_RELAY_SCRIPT must name tls_relay.py"
#endif

namespace idwatch::test {
namespace {

using namespace std::chrono_literals;

// Linux paths: the relay is a Linux process on both sides.
std::string LinuxPath(const char* name) { return std::string(IDWATCH_TEST_TLS_DIR) + "/" + name; }

std::string CertificateStem(TestCertificate certificate) {
  return certificate == TestCertificate::kTrusted ? "trusted" : "untrusted";
}

// A file named by its Linux path, as this process opens it.
std::string LocalPath(const std::string& linuxPath) {
#ifdef _WIN32
  std::string path = "Z:" + linuxPath;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
#else
  return linuxPath;
#endif
}

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return in ? bytes.str() : std::string();
}

std::string UniquePortFile() {
  static std::atomic<int> counter{0};
#ifdef _WIN32
  const unsigned long id = GetCurrentProcessId();
#else
  const unsigned long id = static_cast<unsigned long>(getpid());
#endif
  return "/tmp/idwatch-tls-relay-" + std::to_string(id) + "-" + std::to_string(++counter) + ".port";
}

}  // namespace

bool HaveTestCertificates() { return std::string(IDWATCH_TEST_TLS_DIR).size() > 0; }

TlsRelay::TlsRelay(std::uint16_t backendPort, TestCertificate certificate) {
  if (!HaveTestCertificates()) {
    error_ = "no test certificates were made (openssl missing at configure time)";
    return;
  }
  portFile_ = UniquePortFile();
  const std::string stem = CertificateStem(certificate);
  const std::vector<std::string> args = {"/usr/bin/python3",
                                         IDWATCH_TLS_RELAY_SCRIPT,
                                         LinuxPath((stem + "-localhost.pem").c_str()),
                                         LinuxPath((stem + "-localhost.key").c_str()),
                                         std::to_string(backendPort),
                                         portFile_,
                                         "120"};
#ifdef _WIN32
  std::wstring command = L"Z:\\usr\\bin\\python3";
  for (std::size_t i = 1; i < args.size(); ++i) {
    command += L" \"" + std::wstring(args[i].begin(), args[i].end()) + L"\"";
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    error_ = "cannot start /usr/bin/python3 (error " + std::to_string(GetLastError()) + ")";
    return;
  }
  // Wine runs a Linux program as a process of its own, not one these handles
  // can wait for; the relay ends when its port file goes.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
#else
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
    error_ = "cannot start /usr/bin/python3";
    return;
  }
  process_ = pid;
#endif
  for (auto deadline = std::chrono::steady_clock::now() + 15s; std::chrono::steady_clock::now() < deadline;) {
    const std::string text = ReadWhole(LocalPath(portFile_));
    if (!text.empty() && text.back() == '\n') {
      port_ = static_cast<std::uint16_t>(std::stoi(text));
      return;
    }
    std::this_thread::sleep_for(20ms);
  }
  error_ = "the relay did not start listening within 15 s";
}

TlsRelay::~TlsRelay() {
  if (!portFile_.empty()) std::remove(LocalPath(portFile_).c_str());
#ifndef _WIN32
  if (process_ != 0) {
    const auto pid = static_cast<pid_t>(process_);
    int status = 0;
    for (int waited = 0; waited < 300; ++waited) {
      if (waitpid(pid, &status, WNOHANG) == pid) return;
      std::this_thread::sleep_for(10ms);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
#endif
}

std::string TlsRelay::Address(std::string_view pathAndQuery) const {
  return "https://localhost:" + std::to_string(port_) + std::string(pathAndQuery);
}

TrustedAuthority::TrustedAuthority() {
  if (!HaveTestCertificates()) {
    error_ = "no test certificates were made";
    return;
  }
  const std::string file = LinuxPath("trusted-ca.pem");
#ifdef _WIN32
  const std::string pem = ReadWhole(LocalPath(file));
  DWORD size = 0;
  if (pem.empty() ||
      !CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr)) {
    error_ = "cannot read " + file;
    return;
  }
  std::vector<BYTE> der(size);
  CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, der.data(), &size, nullptr, nullptr);
  // The current user's own registry part of "Root": the part a test may add
  // to and take from again (the machine's part is read-only under Wine). The
  // store writes the registry when it is closed.
  HCERTSTORE store =
      CertOpenStore(CERT_STORE_PROV_SYSTEM_REGISTRY_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
  if (!store) {
    error_ = "cannot open the Root store (error " + std::to_string(GetLastError()) + ")";
    return;
  }
  const bool added = CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(), size,
                                                      CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
  const DWORD error = GetLastError();
  CertCloseStore(store, 0);
  if (!added) {
    error_ = "cannot add the test authority to the Root store (error " + std::to_string(error) + ")";
    return;
  }
  certificate_ = CertCreateCertificateContext(X509_ASN_ENCODING, der.data(), size);
  trusted_ = true;
#else
  if (!std::filesystem::exists(file)) {
    error_ = "missing " + file;
    return;
  }
  environment_.Set("CURL_CA_BUNDLE", file.c_str());
  trusted_ = true;
#endif
}

TrustedAuthority::~TrustedAuthority() {
  if (!trusted_) return;
#ifdef _WIN32
  const auto authority = static_cast<PCCERT_CONTEXT>(certificate_);
  HCERTSTORE store =
      CertOpenStore(CERT_STORE_PROV_SYSTEM_REGISTRY_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
  if (store) {
    // Deleting frees the found context.
    if (PCCERT_CONTEXT found = CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING,
                                                          authority, nullptr)) {
      CertDeleteCertificateFromStore(found);
    }
    CertCloseStore(store, 0);
  }
  if (authority) CertFreeCertificateContext(authority);
#endif
}

}  // namespace idwatch::test
