#pragma once
// The main window's fixed texts, each written once: the start texts of the
// controls, the check button's two captions, the list's column headers and
// the captions of the message boxes. The handlers compare what a control
// holds with some of them (a hint still in its edit box is no input; the
// check button's caption tells whether watching is on), so every window, and
// the tests' fake window, must show exactly these bytes.
//
// UTF-8, as every text in the sources: the handlers and the fake window turn
// them into Text (TextFromUtf8), the Qt window into QString, the Windows
// window into UTF-16.

#include <array>
#include <string_view>

namespace idwatch::window_text {

inline constexpr std::string_view kDelayHint = "延时：秒";   // 延时 until the user types a delay
inline constexpr std::string_view kForumHint = "贴吧";       // 贴吧 until the user types a forum
inline constexpr std::string_view kCheckIdle = "检测";       // 检测 while not watching
inline constexpr std::string_view kCheckActive = "停止";     // 检测 while watching
inline constexpr std::string_view kExportCaption = "导出";   // the export button
inline constexpr std::string_view kCountCaption = "次数：";  // 标签2, before the counter
inline constexpr std::string_view kCounterStart = "0";       // 标签1 at start

// The report list's columns, left to right.
inline constexpr std::array<std::string_view, 3> kColumnHeaders{"序号", "ID", "时间"};

// The message and question boxes: their caption and the question's buttons.
inline constexpr std::string_view kBoxCaption = "信息：";
inline constexpr std::string_view kAnswerYes = "是";
inline constexpr std::string_view kAnswerNo = "否";
inline constexpr std::string_view kAnswerCancel = "取消";

}  // namespace idwatch::window_text
