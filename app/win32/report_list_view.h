#pragma once
// ReportListView: the list view control ip超级列表 showing the report list
// model. It is a virtual list: the control asks for a cell's text when it
// draws it, and the model stays the only store of the IDs.
//
// Workers change the model on their own threads; the model's wake-up only
// posts `changedMessage` to the window (never SendMessage, so no worker ever
// waits for the user-interface thread). The window calls OnModelChanged when
// that message arrives, which takes every change since the last one. The
// model posts no other message until then, so the queue never fills however
// fast rows arrive.
//
// Threads: everything here except the notice runs on the user-interface
// thread.

#include <windows.h>
#include <commctrl.h>

#include <string>

#include "state/report_list.h"

namespace idwatch::win32 {

class ReportListView {
 public:
  // `list` is a list view with the virtual-list style, child of `window`.
  // Adds the columns, as wide as they are at `dpi`, and starts following the
  // model.
  ReportListView(HWND window, HWND list, ReportList& model, UINT changedMessage, int dpi);
  // Stops following the model; returns once no notice runs any more.
  ~ReportListView();
  ReportListView(const ReportListView&) = delete;
  ReportListView& operator=(const ReportListView&) = delete;

  // Makes the columns as wide as they are at `dpi` (the window's DPI changed).
  void ScaleColumns(int dpi);

  // Brings the control up to the model's changes so far: the row count, the
  // selection moved along with its row, the visible cells redrawn.
  void OnModelChanged();

  // LVN_GETDISPINFOW: the text of the cell asked for, from the model, as
  // much of it as the control's buffer (cchTextMax) holds; only that much of
  // the cell is read and converted.
  void OnGetDisplayInfo(NMLVDISPINFOW& info) const;

  // LVN_ODFINDITEMW (the control's search as the user types into it): the
  // first row from `iStart` on whose column 0 equals the text sought
  // (LVFI_STRING) or begins with it (LVFI_PARTIAL, LVFI_SUBSTRING), ASCII
  // and other letters compared without regard to case; with LVFI_WRAP the
  // search goes on from the top. -1 when no row matches or the search is by
  // item data or position, which a virtual list does not keep.
  int OnFindItem(const NMLVFINDITEMW& find) const;

  HWND Handle() const { return list_; }

 private:
  // The cell the control shows in row `row`: read from the rows it was told
  // of, at most `mostBytes` bytes of it (ReportList::CellTextOfBottomRows).
  Text ShownCell(int row, int column, std::size_t mostBytes = ReportList::kWholeCell) const;

  HWND list_;
  ReportList& model_;
  int shownRows_ = 0;  // the row count the control was last given
};

}  // namespace idwatch::win32
