#pragma once
// The handlers the window's events are wired to, and the start of a worker.
// Every handler runs on the user-interface thread, acts on the window it is
// given, returns nothing and never throws. Messages go through ShowMessage
// (base/message_box.h), which each front-end directs to its message box.
//
// Wiring: 检测 clicked -> OnCheckClicked; 导出 clicked -> OnExportClicked;
// 延时 gets / loses the focus -> OnDelayGotFocus / OnDelayLostFocus;
// 贴吧 gets the focus -> OnForumGotFocus; a tick of 时钟1 -> OnTimerTick;
// the window exists, before it shows -> OnStart; the user closes the window
// -> OnCloseRequested (the window closes only on true); the desktop session
// is about to end -> OnSessionEnding, and ends -> OnSessionEnd (where the
// platform says so); the program ends -> OnExit (see app/program.h).

#include <memory>

#include "app/main_window.h"
#include "base/text.h"
#include "state/shared_state.h"

namespace idwatch {

// Starts a run (the input checked, a new run of SharedState::pace, the
// counter up by one, one worker at once, the timer set to the delay, and the
// delay and the forum name written to the settings file for the next start,
// silently skipped when they cannot be), or stops it while 检测 reads "停止"
// (which ends any back-off).
void OnCheckClicked(MainWindow& window);

// Counts one more cycle in 标签1 and starts one more worker, unless the run
// backs off (RunPace::BackingOff): then nothing happens.
void OnTimerTick(MainWindow& window);

// Clear the hint text when the box is entered.
void OnDelayGotFocus(MainWindow& window);
void OnForumGotFocus(MainWindow& window);

// Warns about a delay under 5 seconds; changes nothing.
void OnDelayLostFocus(MainWindow& window);

// Writes column 1 of every row, top to bottom, into a new file named after
// the current date and time in the export directory, and reports the
// outcome in 标签1 and, with the file's name, in the window's title
// (SharedState::latest). Any row at all is written; an empty list writes
// nothing ("状态：无数据"). The file is always a new one: where the name is
// taken, by anything, the next free one is used ("….txt", "…(2).txt",
// "…(3).txt"), and the title names the file written. When no file can be
// made in the export directory (an installed program's), the same file goes
// to the documents folder (MainWindow::DocumentsDirectory) and the title
// names its full path. The file counts as written, and its rows as
// exported, only once it is whole and on the disk (CreateNewFileAt); a
// failed export leaves no file behind.
void OnExportClicked(MainWindow& window);

// The window exists and is not shown yet; no worker runs. Puts the delay
// and the forum name the settings file remembers into 延时 and 贴吧, each
// only where a start would take it (not empty, not the box's hint); a
// missing, unreadable or garbled file leaves the hints, and nothing is
// shown. A remembered text is no hint: entering its box leaves it. Starts the
// recovery file (state/recovery_file.h) in the export directory, else the
// documents folder: the rows of every recovery file there that no running
// program holds come back into the list, the ones an export had written
// counted as exported, and the title says how many ("已恢复上次未导出的 N 个
// ID"), that an old file could not be read to its end and stays for the next
// start, and that this window's file cannot be kept, all in one title
// (StartTitle). Where the file cannot be kept the window runs on; the title
// says so ("无法保存恢复文件：<reason>") each time writing it goes from working
// to failing, and "恢复文件已恢复正常" once it has caught up again.
void OnStart(MainWindow& window);

// The user asks to close the window; returns whether it may close. With
// rows no export has written yet it asks first, "列表中有 N 个 ID 尚未导出，
// 退出前导出吗？" (是 / 否 / 取消): 是 exports as 导出 does and allows the
// close once the file is written (a failed write is shown in a message and
// the window stays); 否 allows it; 取消 refuses it, the run going on as
// before. With nothing unexported it allows the close at once. Whenever it
// allows the close the recovery file is deleted: nothing is left unexported,
// or the user let the rows go.
// The question never outlives what it asks about: a session's end that
// exports while it is open takes it back (OnSessionEnding), and it is asked
// anew with the rows left unexported, or, with none left, the window just
// closes. 是 to a question whose rows were written meanwhile writes nothing
// twice either: the window just closes.
bool OnCloseRequested(MainWindow& window);

// The desktop session is about to end (log-off, shutdown), and may still be
// cancelled: exports the rows no export has written yet, asking nothing and
// showing nothing, so the session's end never waits on a box. Returns
// whether nothing is left unwritten; when something is, the window should
// ask the session to wait (Windows) or cancel it where it may (Qt). The
// recovery file stays either way: the session may go on. When the close
// question is open meanwhile (its box's own loop runs this) and no longer
// names the rows left unexported, it is taken back (WithdrawQuestion).
bool OnSessionEnding(MainWindow& window);

// The session ends now, and the window with it: exports as OnSessionEnding
// does, then deletes the recovery file when nothing is left unexported. When
// the export failed the file stays, and the next start restores its rows.
void OnSessionEnd(MainWindow& window);

// Releases the PageText for good and syncs the recovery file. Runs once, as
// the program ends; workers still running go on without it and end with the
// process.
void OnExit(MainWindow& window);

// Starts one detached operating-system thread, with the default stack size,
// that runs CollectCycle(*state, forumName, run) once and ends, `run` being
// the current run when it was started. Returns at once;
// nothing ever joins or waits for the thread. A thread that cannot be created
// is silently skipped.
void StartWorker(std::shared_ptr<SharedState> state, Text forumName);

}  // namespace idwatch
