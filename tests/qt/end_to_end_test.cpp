// The Linux program from the outside: built to fetch from 127.0.0.1, started
// from a directory of its own on an X server of the test's own, driven with
// xdotool as a user would, against the raw HTTP server serving a forum's
// thread list. Rows appear in its list and the export writes the expected
// file next to the program.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/codepage.h"
#include "collector/client_list.h"
#include "tests/qt/child_process.h"
#include "tests/qt/x_window.h"
#include "tests/support/client_list_reply.h"
#include "tests/support/hostile_answers.h"
#include "tests/support/raw_http_server.h"
#include "tests/support/temp_directory.h"
#include "tests/support/thread_list_page.h"

#ifndef IDWATCH_E2E_PROGRAM
#error "IDWATCH_E2E_PROGRAM must name the program built for this test"
#endif
#ifndef IDWATCH_E2E_PORT
#error "IDWATCH_E2E_PORT must give the port the program was built to fetch from"
#endif
#ifndef IDWATCH_E2E_CLIENT_PORT
#error "IDWATCH_E2E_CLIENT_PORT must give the port the program was built to ask for the client thread list"
#endif
#ifndef IDWATCH_READ_FAULT_LIBRARY
#error "IDWATCH_READ_FAULT_LIBRARY must name the library that fails reads of a recovery file (read_fault.c)"
#endif

namespace idwatch {
namespace {

using namespace std::chrono_literals;
using testutil::ChildProcess;
using testutil::CommandResult;
using testutil::RunCommand;

// Whether a server could listen on 127.0.0.1:port right now.
bool PortIsFree(int port) {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  if (s == -1) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const int yes = 1;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  const bool free = bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(s);
  return free;
}

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// The program's window on the test's display, driven through xdotool.
class Driver {
 public:
  Driver(std::string display, std::string window) : display_(std::move(display)), window_(std::move(window)) {}

  // A left click at a point of the window's client area.
  void Click(int x, int y) {
    Run({"xdotool", "mousemove", "--window", window_, std::to_string(x), std::to_string(y), "click", "1"});
    std::this_thread::sleep_for(200ms);
  }

  // Types into whatever has the keyboard focus.
  void Type(const std::string& utf8) {
    Run({"xdotool", "type", "--delay", "40", utf8});
    std::this_thread::sleep_for(200ms);
  }

  // The window's title, in UTF-8.
  std::string Title() {
    const CommandResult result = RunCommand({"xdotool", "getwindowname", window_}, {"DISPLAY=" + display_}, 20s);
    return result.exitCode == 0 ? Trimmed(result.output) : std::string();
  }

  // Polls the title until it ends with `end` or `limit` has passed; the last
  // title seen.
  std::string WaitForTitleEnding(const std::string& end, std::chrono::seconds limit) {
    std::string title = Title();
    for (auto deadline = std::chrono::steady_clock::now() + limit;
         !title.ends_with(end) && std::chrono::steady_clock::now() < deadline;) {
      std::this_thread::sleep_for(100ms);
      title = Title();
    }
    return title;
  }

  // The mean brightness (0 black .. 1 white) of a part of the window.
  double Brightness(int x, int y, int width, int height) {
    const CommandResult result = RunCommand(
        {"import", "-window", window_, "-crop",
         std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(x) + "+" + std::to_string(y),
         "-colorspace", "gray", "-format", "%[fx:mean]", "info:"},
        {"DISPLAY=" + display_}, 30s);
    return result.exitCode == 0 ? std::stod(result.output) : -1;
  }

 private:
  void Run(const std::vector<std::string>& argv) {
    const CommandResult result = RunCommand(argv, {"DISPLAY=" + display_}, 20s);
    EXPECT_EQ(result.exitCode, 0) << argv[1];
  }

  std::string display_;
  std::string window_;
};

// The export file the program wrote into `directory`, or empty when none.
std::filesystem::path ExportFile(const std::filesystem::path& directory) {
  const std::string prefix = "导出活跃ID";
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    const std::u8string name = entry.path().filename().u8string();
    const std::string utf8(name.begin(), name.end());
    if (utf8.compare(0, prefix.size(), prefix) == 0 && utf8.size() > 4 && utf8.ends_with(".txt")) {
      return entry.path();
    }
  }
  return {};
}

// Polls `directory` for the export file until one is there or `limit` has
// passed; empty when none came.
std::filesystem::path WaitForExportFile(const std::filesystem::path& directory, std::chrono::seconds limit) {
  std::filesystem::path exported;
  for (auto deadline = std::chrono::steady_clock::now() + limit;
       exported.empty() && std::chrono::steady_clock::now() < deadline;) {
    std::this_thread::sleep_for(100ms);
    exported = ExportFile(directory);
  }
  return exported;
}

// The program started from a directory of its own on a display of its own,
// its window found; the process is killed when the object goes.
class StartedProgram {
 public:
  // `environment`: more variables for the program ("NAME=value").
  // `subdirectory`: when given, the program is copied into a directory of
  // that name inside the test's own, rather than into the test's own.
  explicit StartedProgram(const std::vector<std::string>& environment = {},
                          const std::filesystem::path& subdirectory = {}) {
    if (display_.Name().empty()) {
      problem_ = "Xvfb did not start";
      return;
    }
    home_ = directory_.Path();
    if (!subdirectory.empty()) {
      home_ /= subdirectory;
      std::filesystem::create_directory(home_);
    }
    program_ = home_ / "idwatch";
    std::filesystem::copy_file(IDWATCH_E2E_PROGRAM, program_);
    const std::filesystem::path runtime = directory_.Path() / "runtime";
    std::filesystem::create_directory(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    variables_ = {"DISPLAY=" + display_.Name(), "QT_QPA_PLATFORM=xcb", "XDG_RUNTIME_DIR=" + runtime.string()};
    variables_.insert(variables_.end(), environment.begin(), environment.end());
    // Settings of its own, unless the test gives a configuration directory:
    // no test sees another's forum, none touches the user's.
    config_ = directory_.Path() / "config";
    for (const std::string& variable : environment) {
      if (variable.starts_with("XDG_CONFIG_HOME=")) config_ = variable.substr(std::string("XDG_CONFIG_HOME=").size());
    }
    if (config_ == directory_.Path() / "config") variables_.push_back("XDG_CONFIG_HOME=" + config_.string());
    Launch();
  }

  // Kills the program at once with SIGKILL, as a crash would end it, and
  // starts it again from the same directory.
  void KillAndStartAgain() {
    user_.reset();
    window_.clear();
    process_.reset();  // SIGKILL, and reaped
    Launch();
  }

  bool Ready() const { return user_ != nullptr; }
  // Why the program is not ready; empty when it is.
  const std::string& Problem() const { return problem_; }
  Driver& User() { return *user_; }
  ChildProcess& Process() { return *process_; }
  const std::string& Display() const { return display_.Name(); }
  const std::string& Window() const { return window_; }
  // The directory the program was started from.
  const std::filesystem::path& Directory() const { return home_; }
  // The program's settings file.
  std::filesystem::path SettingsFile() const { return config_ / "idwatch" / "idwatch.conf"; }

  // The process's peak resident memory (VmHWM), in bytes; 0 when unknown.
  long long PeakMemory() const {
    std::ifstream status("/proc/" + std::to_string(process_->Pid()) + "/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6)) * 1024;
    }
    return 0;
  }

  std::string Log() const { return ReadBytes(directory_.Path() / "program.log"); }

 private:
  // Starts the program and finds its window.
  void Launch() {
    process_ = std::make_unique<ChildProcess>(std::vector<std::string>{program_.string()}, variables_,
                                              directory_.Path() / "program.log");
    if (!process_->Started()) {
      problem_ = "the program did not start";
      return;
    }
    const CommandResult found = RunCommand(
        {"xdotool", "search", "--sync", "--onlyvisible", "--pid", std::to_string(process_->Pid())},
        {"DISPLAY=" + display_.Name()}, 30s);
    if (found.exitCode != 0) {
      problem_ = "the window did not appear";
      return;
    }
    window_ = Trimmed(found.output.substr(0, found.output.find('\n')));
    user_ = std::make_unique<Driver>(display_.Name(), window_);
  }

  TempDirectory directory_;
  testutil::VirtualDisplay display_;
  std::filesystem::path home_;
  std::filesystem::path config_;
  std::filesystem::path program_;
  std::string problem_;
  std::vector<std::string> variables_;
  std::unique_ptr<ChildProcess> process_;
  std::string window_;
  std::unique_ptr<Driver> user_;
};

// Fills in the delay and the forum name and starts a run.
void FillInAndStart(Driver& user, const std::string& forum = "abc") {
  user.Click(47, 189);  // 延时: the hint goes
  user.Type("10");
  user.Click(47, 210);  // 贴吧
  user.Type(forum);
  user.Click(136, 200);  // 检测
}

TEST(EndToEnd, CollectsFromTheServerIntoItsListAndExportsNextToItself) {
  ASSERT_TRUE(PortIsFree(IDWATCH_E2E_PORT))
      << "127.0.0.1:" << IDWATCH_E2E_PORT << " is in use, but the program under test was built to fetch from "
      << "it. Free the port, or configure with -DIDWATCH_QT_E2E_PORT=<a free port> and build again.";
  test::RawHttpServer server(IDWATCH_E2E_PORT);
  server.ScriptForever({test::HttpResponse("HTTP/1.1 200 OK", {"Content-Type: text/html; charset=utf-8"},
                                           ThreadListPageUtf8({"alice", "张三", "bob", "alice"}, ColonForm::Ascii))});

  // The program lives in a directory whose name code page 936 cannot write:
  // the export still goes next to it.
  StartedProgram program({}, std::filesystem::path(u8"bj\u00f6rn"));
  ASSERT_TRUE(program.Ready()) << program.Problem();
  Driver& user = program.User();

  // The list's rows, below its header: nothing but white while it is empty.
  const double emptyList = user.Brightness(4, 30, 390, 140);
  EXPECT_GT(emptyList, 0.999);

  FillInAndStart(user, "李四");

  ASSERT_TRUE(server.WaitForRequests(1, 20s)) << "no request reached the server";
  EXPECT_EQ(server.Requests()[0].requestLine, "GET /f?kw=%E6%9D%8E%E5%9B%9B&ie=utf-8 HTTP/1.1");

  // Three rows of dark text in the list.
  double withRows = emptyList;
  for (auto deadline = std::chrono::steady_clock::now() + 20s;
       withRows > emptyList - 0.005 && std::chrono::steady_clock::now() < deadline;) {
    std::this_thread::sleep_for(200ms);
    withRows = user.Brightness(4, 30, 390, 140);
  }
  EXPECT_LT(withRows, emptyList - 0.005) << "no rows appeared in the list";

  // The title tells what the first cycle found: "HH:MM:SS 新增 3 个 ID（本页 4 个）".
  const std::string found3 = " 新增 3 个 ID（本页 4 个）";
  const std::string title = user.WaitForTitleEnding(found3, 20s);
  EXPECT_EQ(title.size(), 8 + found3.size()) << title;
  EXPECT_TRUE(title.ends_with(found3)) << title;
  EXPECT_EQ(title.substr(2, 1) + title.substr(5, 1), "::") << title;

  user.Click(232, 200);  // 导出
  const std::filesystem::path exported = WaitForExportFile(program.Directory(), 20s);
  ASSERT_FALSE(exported.empty()) << "no export file next to the program";
  EXPECT_EQ(ReadBytes(exported), "bob\r\n" + std::string(TextFromUtf8("张三").Bytes()) + "\r\nalice\r\n\r\n");

  EXPECT_TRUE(program.Process().Running()) << "the program ended by itself";
  program.Process().Terminate();
  const std::string logText = program.Log();
  EXPECT_EQ(logText.find("AddressSanitizer"), std::string::npos) << logText;
  EXPECT_EQ(logText.find("runtime error"), std::string::npos) << logText;
}

// The service as it is since 2026: its web page is a verification page, and
// the client thread list answers. The first cycle asks the page once, then
// the client list; every later cycle asks the client list alone. The rows are
// the client list's last repliers, exported as ever.
TEST(EndToEnd, CollectsFromTheClientListWhileTheWebPageIsBlocked) {
  ASSERT_TRUE(PortIsFree(IDWATCH_E2E_PORT)) << "127.0.0.1:" << IDWATCH_E2E_PORT << " is in use";
  ASSERT_TRUE(PortIsFree(IDWATCH_E2E_CLIENT_PORT)) << "127.0.0.1:" << IDWATCH_E2E_CLIENT_PORT << " is in use";
  test::RawHttpServer web(IDWATCH_E2E_PORT);
  web.ScriptForever({test::HttpResponse("HTTP/1.1 200 OK", {"Content-Type: text/html; charset=utf-8"},
                                        "<html><head><title>百度安全验证</title></head><body></body></html>")});
  test::RawHttpServer clientList(IDWATCH_E2E_CLIENT_PORT);
  clientList.ScriptForever({test::HttpResponse("HTTP/1.1 200 OK", {"Content-Type: application/x-protobuf"},
                                               test::ClientListReplyOf({"alice", "张三", "bob", "alice"}))});
  StartedProgram program;
  ASSERT_TRUE(program.Ready()) << program.Problem();
  Driver& user = program.User();

  FillInAndStart(user, "李四");
  const std::string found3 = " 新增 3 个 ID（客户端列表 4 个）";
  EXPECT_TRUE(user.WaitForTitleEnding(found3, 20s).ends_with(found3)) << user.Title();
  // The next tick (10 s on) asks the client list alone.
  ASSERT_TRUE(clientList.WaitForRequests(2, 30s)) << "no second cycle";
  const std::string found0 = " 新增 0 个 ID（客户端列表 4 个）";
  EXPECT_TRUE(user.WaitForTitleEnding(found0, 20s).ends_with(found0)) << user.Title();
  user.Click(136, 200);  // 停止

  const std::vector<test::RecordedRequest> pageRequests = web.Requests();
  ASSERT_EQ(pageRequests.size(), 1u);
  EXPECT_EQ(pageRequests[0].requestLine, "GET /f?kw=%E6%9D%8E%E5%9B%9B&ie=utf-8 HTTP/1.1");
  const std::vector<test::RecordedRequest> clientRequests = clientList.Requests();
  ASSERT_GE(clientRequests.size(), 2u);
  for (const test::RecordedRequest& request : clientRequests) {
    EXPECT_EQ(request.requestLine, "POST /c/f/frs/page?cmd=301001 HTTP/1.1");
    EXPECT_EQ(request.Header("x_bd_data_type"), "protobuf");
    EXPECT_EQ(request.Header("Content-Type"), "multipart/form-data; boundary=-*_r1999");
    EXPECT_EQ(request.Header("Cookie"), std::nullopt);
    EXPECT_EQ(request.body, std::string(ClientListRequest(TextFromUtf8("李四")).postBytes.Bytes()));
  }

  user.Click(232, 200);  // 导出
  const std::filesystem::path exported = WaitForExportFile(program.Directory(), 20s);
  ASSERT_FALSE(exported.empty()) << "no export file next to the program";
  EXPECT_EQ(ReadBytes(exported), "bob\r\n" + std::string(TextFromUtf8("张三").Bytes()) + "\r\nalice\r\n\r\n");
  EXPECT_TRUE(program.Process().Running()) << "the program ended by itself";
  EXPECT_EQ(program.Log().find("runtime error"), std::string::npos) << program.Log();
  EXPECT_EQ(program.Log().find("AddressSanitizer"), std::string::npos) << program.Log();
}

// The export file's IDs, one a line, in code page 936; the empty line that
// ends the file left out.
std::vector<std::string> ExportedIds(const std::filesystem::path& file) {
  const std::string bytes = ReadBytes(file);
  std::vector<std::string> ids;
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t end = bytes.find("\r\n", at);
    if (end == std::string::npos) break;
    if (end > at) ids.push_back(bytes.substr(at, end - at));
    at = end + 2;
  }
  return ids;
}

// A forum that moves more than two pages between the first two cycles: the
// second cycle reads the client list on to page 3, where the first cycle
// left off, and every replier is listed once. Later cycles ask page 1 alone.
TEST(EndToEnd, ReadsTheClientListOnWhenTheForumMovedMoreThanAPage) {
  ASSERT_TRUE(PortIsFree(IDWATCH_E2E_PORT)) << "127.0.0.1:" << IDWATCH_E2E_PORT << " is in use";
  ASSERT_TRUE(PortIsFree(IDWATCH_E2E_CLIENT_PORT)) << "127.0.0.1:" << IDWATCH_E2E_CLIENT_PORT << " is in use";
  test::RawHttpServer web(IDWATCH_E2E_PORT);
  web.ScriptForever({test::HttpResponse("HTTP/1.1 200 OK", {"Content-Type: text/html; charset=utf-8"},
                                        "<html><head><title>百度安全验证</title></head><body></body></html>")});
  test::RawHttpServer clientList(IDWATCH_E2E_CLIENT_PORT);
  const test::MovingForum forum = test::MovingForumReplies();
  for (const std::string& reply : forum.replies) {
    clientList.Script(test::HttpResponse("HTTP/1.1 200 OK", {"Content-Type: application/x-protobuf"}, reply));
  }
  clientList.ScriptForever(
      {test::HttpResponse("HTTP/1.1 200 OK", {"Content-Type: application/x-protobuf"}, forum.quietPage)});
  StartedProgram program;
  ASSERT_TRUE(program.Ready()) << program.Problem();
  Driver& user = program.User();

  FillInAndStart(user);
  const std::string first = " 新增 50 个 ID（客户端列表 50 个）";
  EXPECT_TRUE(user.WaitForTitleEnding(first, 20s).ends_with(first)) << user.Title();
  const std::string caughtUp = " 新增 120 个 ID（客户端列表 150 个）";
  EXPECT_TRUE(user.WaitForTitleEnding(caughtUp, 30s).ends_with(caughtUp)) << user.Title();
  ASSERT_TRUE(clientList.WaitForRequests(5, 30s)) << "no third cycle";
  const std::string quiet = " 新增 0 个 ID（客户端列表 50 个）";
  EXPECT_TRUE(user.WaitForTitleEnding(quiet, 20s).ends_with(quiet)) << user.Title();
  user.Click(136, 200);  // 停止

  // The pages asked: 1; then 1, 2, 3; then 1 for every later cycle.
  const std::vector<test::RecordedRequest> requests = clientList.Requests();
  ASSERT_GE(requests.size(), 5u);
  const int pages[] = {1, 1, 2, 3, 1};
  for (std::size_t i = 0; i < requests.size(); ++i) {
    const int page = i < std::size(pages) ? pages[i] : 1;
    EXPECT_EQ(requests[i].body, std::string(ClientListRequest("abc", page).postBytes.Bytes())) << i;
  }
  EXPECT_EQ(web.Requests().size(), 1u);

  user.Click(232, 200);  // 导出
  const std::filesystem::path exported = WaitForExportFile(program.Directory(), 20s);
  ASSERT_FALSE(exported.empty()) << "no export file next to the program";
  const std::vector<std::string> ids = ExportedIds(exported);
  EXPECT_EQ(ids.size(), forum.repliers.size());
  const std::set<std::string> listed(ids.begin(), ids.end());
  EXPECT_EQ(listed.size(), ids.size()) << "an ID listed twice";
  for (const std::string& replier : forum.repliers) {
    EXPECT_EQ(listed.count(std::string(TextFromUtf8(replier).Bytes())), 1u) << replier;
  }
  EXPECT_TRUE(program.Process().Running()) << "the program ended by itself";
  EXPECT_EQ(program.Log().find("runtime error"), std::string::npos) << program.Log();
  EXPECT_EQ(program.Log().find("AddressSanitizer"), std::string::npos) << program.Log();
}

// A client list whose threads carry no last replier is told as a changed
// service, not shown as a quiet forum, and adds nothing.
TEST(EndToEnd, TellsAClientListWithoutLastRepliers) {
  ASSERT_TRUE(PortIsFree(IDWATCH_E2E_PORT)) << "127.0.0.1:" << IDWATCH_E2E_PORT << " is in use";
  ASSERT_TRUE(PortIsFree(IDWATCH_E2E_CLIENT_PORT)) << "127.0.0.1:" << IDWATCH_E2E_CLIENT_PORT << " is in use";
  test::RawHttpServer web(IDWATCH_E2E_PORT);
  web.ScriptForever({test::HttpResponse("HTTP/1.1 200 OK", {"Content-Type: text/html; charset=utf-8"},
                                        "<html><head><title>百度安全验证</title></head><body></body></html>")});
  test::RawHttpServer clientList(IDWATCH_E2E_CLIENT_PORT);
  clientList.ScriptForever({test::HttpResponse("HTTP/1.1 200 OK", {"Content-Type: application/x-protobuf"},
                                               test::ClientListReplyOf({{"", 1765500000}, {"", 1765499000}}, 1))});
  StartedProgram program;
  ASSERT_TRUE(program.Ready()) << program.Problem();

  FillInAndStart(program.User());
  const std::string told = " 网页：被百度安全验证拦截；客户端列表：帖子没有“最后回复人”，接口可能已变";
  const std::string title = program.User().WaitForTitleEnding(told, 20s);
  EXPECT_TRUE(title.ends_with(told)) << title;
  EXPECT_EQ(title.size(), 8 + told.size()) << title;
  program.User().Click(136, 200);  // 停止
  program.User().Click(232, 200);  // 导出: nothing to export
  const std::string nothing = " 导出失败：列表中没有 ID";
  EXPECT_TRUE(program.User().WaitForTitleEnding(nothing, 20s).ends_with(nothing)) << program.User().Title();
  EXPECT_TRUE(program.Process().Running()) << "the program ended by itself";
}

// Names that code page 936 cannot write (emoji, Hangul, an accented letter)
// stay whole: four people, four rows, exported with their GB18030 four-byte
// codes. A forum name typed with an emoji reaches both requests as UTF-8.
TEST(EndToEnd, NamesOutsideTheCodePageStayWholeInTheExport) {
  ASSERT_TRUE(PortIsFree(IDWATCH_E2E_PORT)) << "127.0.0.1:" << IDWATCH_E2E_PORT << " is in use";
  ASSERT_TRUE(PortIsFree(IDWATCH_E2E_CLIENT_PORT)) << "127.0.0.1:" << IDWATCH_E2E_CLIENT_PORT << " is in use";
  test::RawHttpServer web(IDWATCH_E2E_PORT);
  web.ScriptForever({test::HttpResponse("HTTP/1.1 200 OK", {"Content-Type: text/html; charset=utf-8"},
                                        "<html><head><title>百度安全验证</title></head><body></body></html>")});
  test::RawHttpServer clientList(IDWATCH_E2E_CLIENT_PORT);
  clientList.ScriptForever(
      {test::HttpResponse("HTTP/1.1 200 OK", {"Content-Type: application/x-protobuf"},
                          test::ClientListReplyOf({"小明😀", "小明🌟", "김민수", "Zoë", "小明😀"}))});
  StartedProgram program;
  ASSERT_TRUE(program.Ready()) << program.Problem();
  Driver& user = program.User();

  FillInAndStart(user, "吧😀");
  const std::string found4 = " 新增 4 个 ID（客户端列表 5 个）";
  EXPECT_TRUE(user.WaitForTitleEnding(found4, 20s).ends_with(found4)) << user.Title();
  user.Click(136, 200);  // 停止

  const std::vector<test::RecordedRequest> pageRequests = web.Requests();
  ASSERT_GE(pageRequests.size(), 1u);
  EXPECT_EQ(pageRequests[0].requestLine, "GET /f?kw=%E5%90%A7%F0%9F%98%80&ie=utf-8 HTTP/1.1");
  const std::vector<test::RecordedRequest> clientRequests = clientList.Requests();
  ASSERT_GE(clientRequests.size(), 1u);
  EXPECT_NE(clientRequests[0].body.find("吧😀"), std::string::npos);

  user.Click(232, 200);  // 导出
  const std::filesystem::path exported = WaitForExportFile(program.Directory(), 20s);
  ASSERT_FALSE(exported.empty()) << "no export file next to the program";
  EXPECT_EQ(ReadBytes(exported),
            "Zo\x81\x30\x8A\x35\r\n"                                   // Zoë
            "\x82\x38\x8B\x31\x83\x30\xEE\x37\x83\x32\x8F\x31\r\n"  // 김민수
            "\xD0\xA1\xC3\xF7\x94\x39\xB2\x39\r\n"                   // 小明🌟
            "\xD0\xA1\xC3\xF7\x94\x39\xFC\x36\r\n"                   // 小明😀
            "\r\n");
  EXPECT_TRUE(program.Process().Running()) << "the program ended by itself";
  EXPECT_EQ(program.Log().find("runtime error"), std::string::npos) << program.Log();
  EXPECT_EQ(program.Log().find("AddressSanitizer"), std::string::npos) << program.Log();
}

// A program in a directory that takes no export file (an installed one's):
// the export goes to the user's XDG documents directory, made on the way,
// and the title names the file's full path there.
TEST(EndToEnd, ExportsToTheDocumentsDirectoryWhenItsOwnTakesNoFile) {
  ASSERT_TRUE(PortIsFree(IDWATCH_E2E_PORT)) << "127.0.0.1:" << IDWATCH_E2E_PORT << " is in use";
  test::RawHttpServer server(IDWATCH_E2E_PORT);
  server.ScriptForever({test::HttpResponse("HTTP/1.1 200 OK", {"Content-Type: text/html; charset=utf-8"},
                                           ThreadListPageUtf8({"alice", "张三", "bob"}, ColonForm::Ascii))});
  TempDirectory user;
  const std::filesystem::path home = user.Path() / "home";
  const std::filesystem::path config = user.Path() / "config";
  std::filesystem::create_directories(config);
  std::ofstream(config / "user-dirs.dirs") << "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/文档\"\n";
  const std::filesystem::path documents = home / std::filesystem::path(u8"文档");
  StartedProgram program({"HOME=" + home.string(), "XDG_CONFIG_HOME=" + config.string()}, "program");
  ASSERT_TRUE(program.Ready()) << program.Problem();
  const std::filesystem::path moved = MoveAway(program.Directory());

  FillInAndStart(program.User());
  ASSERT_TRUE(server.WaitForRequests(1, 20s));
  EXPECT_TRUE(program.User().WaitForTitleEnding(" 新增 3 个 ID（本页 3 个）", 20s).ends_with(" 新增 3 个 ID（本页 3 个）"));
  program.User().Click(136, 200);  // 停止
  program.User().Click(232, 200);  // 导出

  const std::string title = program.User().WaitForTitleEnding(".txt", 20s);
  const std::string exported = " 已导出 3 个 ID：";
  ASSERT_EQ(title.substr(8, exported.size()), exported) << title;
  const std::string path = title.substr(8 + exported.size());
  const std::filesystem::path file(std::u8string(path.begin(), path.end()));
  EXPECT_TRUE(file.filename().u8string().starts_with(u8"导出活跃ID")) << title;
  ASSERT_EQ(file.parent_path(), documents);
  EXPECT_EQ(ReadBytes(file), "bob\r\n" + std::string(TextFromUtf8("张三").Bytes()) + "\r\nalice\r\n\r\n");
  // Beside the program: no export.
  for (const auto& entry : std::filesystem::directory_iterator(moved)) {
    EXPECT_FALSE(entry.is_regular_file() && entry.path().extension() == ".txt") << entry.path();
  }
  EXPECT_TRUE(program.Process().Running());
  EXPECT_EQ(program.Log().find("runtime error"), std::string::npos) << program.Log();
  EXPECT_EQ(program.Log().find("AddressSanitizer"), std::string::npos) << program.Log();
}

// The recovery files in `directory`.
std::vector<std::filesystem::path> RecoveryFiles(const std::filesystem::path& directory) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    if (entry.path().filename().string().starts_with("idwatch-recovery-")) files.push_back(entry.path());
  }
  return files;
}

// Killed without a word (SIGKILL) after collecting, the program loses
// nothing: started again from the same folder it lists the rows again, says
// so in its title, and its export holds them.
TEST(EndToEnd, KilledAndStartedAgainItRestoresTheRowsAndExportsThem) {
  ASSERT_TRUE(PortIsFree(IDWATCH_E2E_PORT)) << "127.0.0.1:" << IDWATCH_E2E_PORT << " is in use";
  test::RawHttpServer server(IDWATCH_E2E_PORT);
  server.ScriptForever({test::HttpResponse("HTTP/1.1 200 OK", {"Content-Type: text/html; charset=utf-8"},
                                           ThreadListPageUtf8({"alice", "张三", "bob"}, ColonForm::Ascii))});
  StartedProgram program;
  ASSERT_TRUE(program.Ready()) << program.Problem();
  FillInAndStart(program.User());
  const std::string found3 = " 新增 3 个 ID（本页 3 个）";
  ASSERT_TRUE(program.User().WaitForTitleEnding(found3, 20s).ends_with(found3));
  ASSERT_EQ(RecoveryFiles(program.Directory()).size(), 1u);

  program.KillAndStartAgain();
  ASSERT_TRUE(program.Ready()) << program.Problem();
  const std::string restored = " 已恢复上次未导出的 3 个 ID";
  const std::string title = program.User().WaitForTitleEnding(restored, 20s);
  EXPECT_TRUE(title.ends_with(restored)) << title;
  // The old file is gone, its rows in the new program's own.
  EXPECT_EQ(RecoveryFiles(program.Directory()).size(), 1u);

  program.User().Click(232, 200);  // 导出
  const std::filesystem::path exported = WaitForExportFile(program.Directory(), 20s);
  ASSERT_FALSE(exported.empty()) << "no export file next to the program";
  EXPECT_EQ(ReadBytes(exported), "bob\r\n" + std::string(TextFromUtf8("张三").Bytes()) + "\r\nalice\r\n\r\n");
  EXPECT_TRUE(program.Process().Running());
  EXPECT_EQ(program.Log().find("runtime error"), std::string::npos) << program.Log();
  EXPECT_EQ(program.Log().find("AddressSanitizer"), std::string::npos) << program.Log();
}

// Killed while it watches a forum, the program remembers what it watched:
// started again, a bare 检测 (entering the boxes first, as a user may) asks
// for the same forum, so neither box was left with its hint or emptied.
TEST(EndToEnd, KilledAndStartedAgainABareStartWatchesTheSameForum) {
  ASSERT_TRUE(PortIsFree(IDWATCH_E2E_PORT)) << "127.0.0.1:" << IDWATCH_E2E_PORT << " is in use";
  test::RawHttpServer server(IDWATCH_E2E_PORT);
  server.ScriptForever({test::HttpResponse("HTTP/1.1 200 OK", {"Content-Type: text/html; charset=utf-8"},
                                           ThreadListPageUtf8({"alice", "张三", "bob"}, ColonForm::Ascii))});
  StartedProgram program;
  ASSERT_TRUE(program.Ready()) << program.Problem();
  FillInAndStart(program.User(), "李四");
  ASSERT_TRUE(server.WaitForRequests(1, 20s));
  EXPECT_EQ(ReadBytes(program.SettingsFile()), "[idwatch]\ndelay=10\nforum=李四\n");

  program.KillAndStartAgain();
  ASSERT_TRUE(program.Ready()) << program.Problem();
  const std::size_t before = server.Requests().size();
  program.User().Click(47, 189);   // 延时
  program.User().Click(47, 210);   // 贴吧
  program.User().Click(136, 200);  // 检测
  ASSERT_TRUE(server.WaitForRequests(before + 1, 20s)) << "the bare 检测 started no run";
  EXPECT_EQ(server.Requests()[before].requestLine, "GET /f?kw=%E6%9D%8E%E5%9B%9B&ie=utf-8 HTTP/1.1");
  EXPECT_EQ(ReadBytes(program.SettingsFile()), "[idwatch]\ndelay=10\nforum=李四\n");
  EXPECT_TRUE(program.Process().Running());
  EXPECT_EQ(program.Log().find("runtime error"), std::string::npos) << program.Log();
  EXPECT_EQ(program.Log().find("AddressSanitizer"), std::string::npos) << program.Log();
}

// Killed after collecting; started again while its recovery file cannot be
// read to its end (reads of it fail with EIO after 2 KiB, through a library
// preloaded into the program, tests/support/read_fault.c) and killed again;
// then started once more: nothing is lost. The start that met the error
// restores what it could read, says so, and keeps the file; the start after
// it restores every row, and its export holds them all.
TEST(EndToEnd, KilledTwiceOnceAfterAReadErrorItStillRestoresEveryRow) {
  ASSERT_TRUE(PortIsFree(IDWATCH_E2E_PORT)) << "127.0.0.1:" << IDWATCH_E2E_PORT << " is in use";
  std::vector<std::string> ids;
  std::string exported;  // top to bottom: the page's last replier first
  for (int n = 1; n <= 120; ++n) {
    ids.push_back("user-" + std::to_string(1000 + n));
    exported = ids.back() + "\r\n" + exported;
  }
  exported += "\r\n";
  test::RawHttpServer server(IDWATCH_E2E_PORT);
  server.ScriptForever({test::HttpResponse("HTTP/1.1 200 OK", {"Content-Type: text/html; charset=utf-8"},
                                           ThreadListPageUtf8(ids, ColonForm::Ascii))});
  // ASan wants its runtime first among the libraries; the preloaded one is
  // harmless before it.
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string asanOptions = asan != nullptr && *asan != '\0' ? std::string(asan) + ":" : std::string();
  StartedProgram program({"LD_PRELOAD=" IDWATCH_READ_FAULT_LIBRARY,
                          "ASAN_OPTIONS=" + asanOptions + "verify_asan_link_order=0"});
  ASSERT_TRUE(program.Ready()) << program.Problem();
  FillInAndStart(program.User());
  const std::string found = " 新增 120 个 ID（本页 120 个）";
  ASSERT_TRUE(program.User().WaitForTitleEnding(found, 20s).ends_with(found)) << program.User().Title();
  const std::vector<std::filesystem::path> first = RecoveryFiles(program.Directory());
  ASSERT_EQ(first.size(), 1u);
  ASSERT_GT(std::filesystem::file_size(first[0]), 2048u);

  std::ofstream(program.Directory() / "idwatch-read-fault") << 2048;
  program.KillAndStartAgain();
  ASSERT_TRUE(program.Ready()) << program.Problem();
  const std::string kept = "；恢复文件读取出错，已保留，下次启动再试";
  const std::string title = program.User().WaitForTitleEnding(kept, 20s);
  ASSERT_TRUE(title.ends_with(kept)) << title;
  // "HH:MM:SS 已恢复上次未导出的 N 个 ID；…", N the rows of the first 2 KiB.
  const std::string restored = " 已恢复上次未导出的 ";
  ASSERT_EQ(title.substr(8, restored.size()), restored) << title;
  const int partly = std::atoi(title.c_str() + 8 + restored.size());
  EXPECT_GT(partly, 0) << title;
  EXPECT_LT(partly, 120) << title;
  EXPECT_EQ(RecoveryFiles(program.Directory()).size(), 2u);  // the old one kept, beside the new one's
  EXPECT_TRUE(std::filesystem::exists(first[0]));

  std::filesystem::remove(program.Directory() / "idwatch-read-fault");
  program.KillAndStartAgain();
  ASSERT_TRUE(program.Ready()) << program.Problem();
  const std::string all = " 已恢复上次未导出的 120 个 ID";
  EXPECT_TRUE(program.User().WaitForTitleEnding(all, 20s).ends_with(all)) << program.User().Title();
  EXPECT_EQ(RecoveryFiles(program.Directory()).size(), 1u);

  program.User().Click(232, 200);  // 导出
  const std::filesystem::path file = WaitForExportFile(program.Directory(), 20s);
  ASSERT_FALSE(file.empty()) << "no export file next to the program";
  EXPECT_EQ(ReadBytes(file), exported);
  EXPECT_TRUE(program.Process().Running());
  EXPECT_EQ(program.Log().find("runtime error"), std::string::npos) << program.Log();
  EXPECT_EQ(program.Log().find("AddressSanitizer"), std::string::npos) << program.Log();
}

// Ten cycles wait on a server that never answers; closing the window ends
// the process at once, with exit code 0, without waiting for them.
TEST(EndToEnd, ClosingWhileTenCyclesWaitEndsTheProcessAtOnce) {
  ASSERT_TRUE(PortIsFree(IDWATCH_E2E_PORT)) << "127.0.0.1:" << IDWATCH_E2E_PORT << " is in use";
  test::RawHttpServer server(IDWATCH_E2E_PORT);
  server.ScriptForever({"", test::ScriptedReply::Then::Stall});
  StartedProgram program;
  ASSERT_TRUE(program.Ready()) << program.Problem();

  FillInAndStart(program.User());
  ASSERT_TRUE(server.WaitForRequests(1, 20s));
  for (int start = 2; start <= 10; ++start) {
    program.User().Click(136, 200);  // 停止
    program.User().Click(136, 200);  // 检测: one more cycle
    ASSERT_TRUE(server.WaitForRequests(start, 20s)) << "cycle " << start;
  }

  const auto asked = std::chrono::steady_clock::now();
  ASSERT_TRUE(testutil::AskWindowToClose(program.Display(), program.Window()));
  const std::optional<int> status = program.Process().WaitForExit(10s);
  const auto took = std::chrono::steady_clock::now() - asked;
  ASSERT_TRUE(status.has_value()) << "the process did not end";
  EXPECT_TRUE(WIFEXITED(*status)) << "ended by signal " << (WIFSIGNALED(*status) ? WTERMSIG(*status) : 0);
  EXPECT_EQ(WIFEXITED(*status) ? WEXITSTATUS(*status) : -1, 0);
  EXPECT_LT(took, 3s) << "the process must end without waiting for its cycles";
  EXPECT_EQ(program.Log().find("runtime error"), std::string::npos) << program.Log();
}

// A dozen cycles against a server that rotates hostile answers between good
// pages: the program stays alive, answers its window (the export works),
// stays under 300 MB, and lists every ID of the good pages exactly once.
TEST(EndToEnd, SurvivesAHostileServer) {
  ASSERT_TRUE(PortIsFree(IDWATCH_E2E_PORT)) << "127.0.0.1:" << IDWATCH_E2E_PORT << " is in use";
  test::RawHttpServer server(IDWATCH_E2E_PORT);
  test::RawHttpServer loop;
  const test::HostileRotation rotation = test::HostileAnswers(loop);
  for (const test::ScriptedReply& reply : rotation.replies) server.Script(reply);
  StartedProgram program;
  ASSERT_TRUE(program.Ready()) << program.Problem();

  FillInAndStart(program.User());
  ASSERT_TRUE(server.WaitForRequests(1, 20s));
  for (std::size_t cycle = 2; cycle <= rotation.replies.size(); ++cycle) {
    program.User().Click(136, 200);  // 停止
    program.User().Click(136, 200);  // 检测: the next cycle, the next answer
    ASSERT_TRUE(server.WaitForRequests(cycle, 20s)) << "cycle " << cycle;
  }
  program.User().Click(136, 200);  // 停止

  // Export until the file holds every good ID (the good pages' cycles may
  // still be reading when the last cycle starts).
  std::set<std::string> expected;
  for (const std::string& id : rotation.goodIds) expected.insert(std::string(TextFromUtf8(id).Bytes()));
  std::vector<std::string> lines;
  for (auto deadline = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < deadline;) {
    for (const auto& entry : std::filesystem::directory_iterator(program.Directory())) {
      if (entry.path().extension() == ".txt") std::filesystem::remove(entry.path());
    }
    program.User().Click(232, 200);  // 导出
    const std::filesystem::path exported = WaitForExportFile(program.Directory(), 5s);
    ASSERT_FALSE(exported.empty()) << "the program does not answer its window: no export file";
    std::ifstream in(exported, std::ios::binary);
    std::string line;
    lines.clear();
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty()) lines.push_back(line);
    }
    std::set<std::string> listed(lines.begin(), lines.end());
    if (std::includes(listed.begin(), listed.end(), expected.begin(), expected.end())) break;
    std::this_thread::sleep_for(1s);
  }
  std::set<std::string> listed;
  for (const std::string& line : lines) EXPECT_TRUE(listed.insert(line).second) << "listed twice: " << line;
  for (const std::string& id : expected) EXPECT_EQ(listed.count(id), 1u) << "missing: " << id;

  EXPECT_TRUE(program.Process().Running()) << "the program ended";
  std::printf("peak resident memory after the hostile rotation: %lld MiB\n", program.PeakMemory() >> 20);
  EXPECT_GT(program.PeakMemory(), 0);
  EXPECT_LT(program.PeakMemory(), 300ll << 20) << "peak resident memory";
  EXPECT_EQ(program.Log().find("runtime error"), std::string::npos) << program.Log();
  EXPECT_EQ(program.Log().find("AddressSanitizer"), std::string::npos) << program.Log();
}

}  // namespace
}  // namespace idwatch
