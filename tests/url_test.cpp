#include <gtest/gtest.h>

#include <string>

#include "http/url.h"

namespace idwatch {
namespace {

std::string S(const Text& text) { return std::string(text.Bytes()); }

TEST(Url, HostPortAndPathOfAnAddress) {
  struct Case {
    const char* address;
    const char* host;
    int port;
    const char* path;
  } cases[] = {
      {"http://a.test/f?kw=x&ie=utf-8", "a.test", 80, "/f?kw=x&ie=utf-8"},
      {"HTTPS://A.Test/X", "a.test", 443, "/X"},
      {"a.test/x", "a.test", 80, "/x"},
      {"http://a.test", "a.test", 80, "/"},
      {"http://a.test:81/x", "a.test", 81, "/x"},
      {"https://a.test:444", "a.test", 444, "/"},
      {"http://a.test?x=1", "a.test?x=1", 80, "/"},
      {"http://a.test:/x", "a.test", 0, "/x"},
      {"", "", 80, "/"},
      // A scheme-less address takes its host from an "http://" in its query.
      {"a.test/?u=http://b.test/x", "b.test", 80, "/x"},
      // Another scheme becomes the host.
      {"ftp://a.test/x", "ftp", 0, "//a.test/x"},
      // "https" as the first letters of a scheme-less host counts as secure.
      {"httpshop.test/x", "httpshop.test", 443, "/x"},
      // The host is searched from the first byte, so "p" is found in "http".
      {"http://p/x", "p", 80, "//p/x"},
      // User information: the user name is the host, the port is not a number.
      {"http://user:pw@a.test/x", "user", 0, "/x"},
      {"http://a.test/x#part", "a.test", 80, "/x#part"},
      {"http://127.0.0.1:8080/f?kw=%E5%90%A7", "127.0.0.1", 8080, "/f?kw=%E5%90%A7"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(S(UrlHost(c.address)), c.host) << c.address;
    EXPECT_EQ(UrlPort(c.address), c.port) << c.address;
    EXPECT_EQ(S(UrlPath(c.address)), c.path) << c.address;
  }
}

TEST(Url, HostOptionsKeepThePortOrReduceToTheDomain) {
  struct Case {
    const char* address;
    bool domainOnly;
    bool keepPort;
    const char* host;
  } cases[] = {
      {"http://a.test:81/x", false, true, "a.test:81"},
      {"http://a.test/x", false, true, "a.test"},
      {"http://s.a.test/", true, false, "a.test"},
      {"http://a.test/", true, false, "a.test"},
      {"http://box/", true, false, "box"},
      {"http://s.a.test:81/", true, false, "a.test"},
      {"http://s.a.test:81/", true, true, "a.test:81"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(S(UrlHost(c.address, c.domainOnly, c.keepPort)), c.host)
        << c.address << " domainOnly=" << c.domainOnly << " keepPort=" << c.keepPort;
  }
}

TEST(Url, FollowUpAddressIsTheWholeNextAddressOrNothing) {
  struct Case {
    const char* location;
    const char* address;
    const char* next;  // "" when the location cannot be followed
  } cases[] = {
      {"http://b.test/p?q", "https://a.test/x", "http://b.test/p?q"},
      {"HTTPS://b.test", "http://a.test/x?y", "HTTPS://b.test/x?y"},
      {"/p", "http://a.test:81/x", "http://a.test:81/p"},
      {"/p", "HTTPS://A.test/x", "https://a.test/p"},
      {"//b.test/p", "https://a.test/x", "https://b.test/p"},
      {"b.test", "httpshop.test/x", "https://b.test/x"},
      {"b.test/", "http://a.test/x", "b.test//x"},
      {"", "http://a.test/x", ""},
      {"/p\r\nX: y", "http://a.test/x", ""},
      {"/p\x7F", "http://a.test/x", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(S(FollowUpAddress(c.location, c.address)), c.next) << c.location << " from " << c.address;
  }
}

TEST(Url, PartsOfARequestCutThePortTo16Bits) {
  const RequestParts parts = PartsOfRequest("HTTPS://A.Test:65537/X?y");
  EXPECT_EQ(S(parts.host), "a.test");
  EXPECT_EQ(parts.port, 1);
  EXPECT_EQ(S(parts.object), "/X?y");
  EXPECT_TRUE(parts.secure);
  EXPECT_FALSE(PartsOfRequest("a.test").secure);
  EXPECT_EQ(PartsOfRequest("a.test").port, 80);
}

TEST(Url, RequestTargetAsSentOnTheRequestLine) {
  struct Case {
    std::string object;
    const char* target;
  } cases[] = {
      {"/f?kw=x&ie=utf-8", "/f?kw=x&ie=utf-8"},
      {"", "/"},
      {"f?x", "/f?x"},
      {"?x", "/?x"},
      // The fragment never goes out.
      {"/x#part", "/x"},
      {"#part", "/"},
      // Percent escapes already there stay, in their own case.
      {"/f?kw=%e5%90%a7", "/f?kw=%e5%90%a7"},
      // Code page 936 bytes, controls, space and the characters a request
      // line may not hold raw are escaped in upper case.
      {"/f?kw=\xB0\xC9", "/f?kw=%B0%C9"},
      {"/a b\tc\x7F", "/a%20b%09c%7F"},
      {"/\"<>\\^`{|}", "/%22%3C%3E%5C%5E%60%7B%7C%7D"},
      {std::string("/a\0b", 4), "/a%00b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RequestTarget(c.object), c.target) << c.object;
    EXPECT_EQ(JoinRequestTarget("http://a.test:81/", c.object), std::string("http://a.test:81") + c.target);
    EXPECT_EQ(JoinRequestTarget("http://a.test:81", c.object), std::string("http://a.test:81") + c.target);
  }
}

TEST(Url, SchemesAndProxyAddresses) {
  EXPECT_EQ(SchemeName(true), "https");
  EXPECT_EQ(SchemeName(false), "http");
  EXPECT_EQ(ProxyAddress("127.0.0.1:3128"), "http://127.0.0.1:3128");
  EXPECT_EQ(ProxyAddress("socks5://127.0.0.1:1080"), "socks5://127.0.0.1:1080");
}

}  // namespace
}  // namespace idwatch
