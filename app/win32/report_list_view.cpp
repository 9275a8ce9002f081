#include "app/win32/report_list_view.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "app/win32/layout.h"
#include "app/win32/wide_text.h"

namespace idwatch::win32 {

namespace {

// The row index `row` moves to after the changes, in their order: each row
// inserted at or above it moves it down by one. -1 (no row) stays -1.
int Follow(int row, const std::vector<ReportList::Change>& changes) {
  if (row < 0) return row;
  for (const ReportList::Change& change : changes) {
    if (change.kind == ReportList::Change::Kind::RowInserted && change.row <= row) ++row;
  }
  return row;
}

void AddColumns(HWND list, int dpi) {
  for (int index = 0; index < static_cast<int>(kColumns.size()); ++index) {
    LVCOLUMNW column{};
    column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
    column.fmt = LVCFMT_LEFT;
    column.cx = Scaled(kColumns[index].width, dpi);
    std::wstring header = WideFromUtf8(kColumns[index].header);
    column.pszText = header.data();
    column.iSubItem = index;
    SendMessageW(list, LVM_INSERTCOLUMNW, index, reinterpret_cast<LPARAM>(&column));
  }
}

// LVFI_SUBSTRING, which newer controls send and older headers lack: the same
// search as LVFI_PARTIAL.
constexpr UINT kFindSubstring = 0x0004;

// Whether `cell` equals `sought`, or begins with it when `prefix`, with the
// case of letters not counted.
bool Matches(const std::wstring& cell, const wchar_t* sought, std::size_t length, bool prefix) {
  if (cell.size() < length || (!prefix && cell.size() != length)) return false;
  if (length == 0) return true;
  return CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, cell.data(), static_cast<int>(length), sought,
                        static_cast<int>(length)) == CSTR_EQUAL;
}

}  // namespace

ReportListView::ReportListView(HWND window, HWND list, ReportList& model, UINT changedMessage, int dpi)
    : list_(list), model_(model) {
  SendMessageW(list_, LVM_SETEXTENDEDLISTVIEWSTYLE, kListExStyle, kListExStyle);
  AddColumns(list_, dpi);

  // Runs on the thread that changed the model. A full queue or a window
  // already gone posts nothing: the next change tries again.
  model_.SetChangeListener(
      [window, changedMessage] { return PostMessageW(window, changedMessage, 0, 0) != FALSE; });
  // The rows the model holds already.
  OnModelChanged();
}

ReportListView::~ReportListView() { model_.SetChangeListener({}); }

void ReportListView::ScaleColumns(int dpi) {
  for (int index = 0; index < static_cast<int>(kColumns.size()); ++index) {
    SendMessageW(list_, LVM_SETCOLUMNWIDTH, index, MAKELPARAM(Scaled(kColumns[index].width, dpi), 0));
  }
}

void ReportListView::OnModelChanged() {
  const ReportList::Changes taken = model_.TakeChanges();
  const int rowCount = taken.rowCount;
  if (rowCount != shownRows_) {
    const int selected = static_cast<int>(SendMessageW(list_, LVM_GETNEXTITEM, -1, LVNI_SELECTED));
    const int focused = static_cast<int>(SendMessageW(list_, LVM_GETNEXTITEM, -1, LVNI_FOCUSED));
    SendMessageW(list_, LVM_SETITEMCOUNT, rowCount, 0);
    shownRows_ = rowCount;
    // A virtual list keeps its selection by index; move it with its row.
    // When the model no longer knows its changes (the window fell far
    // behind), the selection's row is unknown and nothing stays selected.
    const int newSelected = taken.startOver ? -1 : Follow(selected, taken.changes);
    const int newFocused = taken.startOver ? -1 : Follow(focused, taken.changes);
    if (newSelected != selected || newFocused != focused) {
      LVITEMW state{};
      state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
      SendMessageW(list_, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&state));
      if (newFocused >= 0) {
        state.state = LVIS_FOCUSED;
        state.stateMask = LVIS_FOCUSED;
        SendMessageW(list_, LVM_SETITEMSTATE, newFocused, reinterpret_cast<LPARAM>(&state));
      }
      if (newSelected >= 0) {
        state.state = LVIS_SELECTED;
        state.stateMask = LVIS_SELECTED;
        SendMessageW(list_, LVM_SETITEMSTATE, newSelected, reinterpret_cast<LPARAM>(&state));
      }
    }
  }
  // Cells may have changed in rows the control already shows.
  InvalidateRect(list_, nullptr, FALSE);
}

Text ReportListView::ShownCell(int row, int column, std::size_t mostBytes) const {
  // Rows not announced yet were inserted at the top (the collection cycle
  // inserts nowhere else), so the rows the control knows are the list's
  // bottom ones.
  return model_.CellTextOfBottomRows(shownRows_, row, column, mostBytes);
}

void ReportListView::OnGetDisplayInfo(NMLVDISPINFOW& info) const {
  LVITEMW& item = info.item;
  if (!(item.mask & LVIF_TEXT) || !item.pszText || item.cchTextMax <= 0) return;
  const std::size_t room = static_cast<std::size_t>(item.cchTextMax) - 1;
  // Only the start of the cell that can fill the buffer is read and
  // converted, so an enormous ID costs a repaint no more than a short one.
  // Every UTF-16 unit comes from one to four bytes (a four-byte code of the
  // BMP gives one unit): 4 x (room + 1) bytes give at least `room` units
  // whenever the cell has them, the last character before the cut among
  // them whole.
  const std::size_t bytes = room < ReportList::kWholeCell / 4 - 1 ? 4 * (room + 1) : ReportList::kWholeCell;
  const std::wstring text = WideFromText(ShownCell(item.iItem, item.iSubItem, bytes));
  // As much as the control's buffer holds, always terminated: a caller that
  // offers room for the whole cell gets it whole. A character of two units
  // that does not fit is left out whole.
  std::size_t count = std::min(text.size(), room);
  if (count < text.size() && count > 0 && IS_HIGH_SURROGATE(text[count - 1])) --count;
  std::copy_n(text.data(), count, item.pszText);
  item.pszText[count] = L'\0';
}

int ReportListView::OnFindItem(const NMLVFINDITEMW& find) const {
  const LVFINDINFOW& how = find.lvfi;
  if (how.flags & (LVFI_PARAM | LVFI_NEARESTXY)) return -1;
  if (!(how.flags & (LVFI_STRING | LVFI_PARTIAL | kFindSubstring)) || !how.psz) return -1;
  const bool prefix = (how.flags & (LVFI_PARTIAL | kFindSubstring)) != 0;
  const std::size_t length = wcslen(how.psz);
  const int rows = shownRows_;
  if (rows <= 0) return -1;
  const int start = find.iStart >= 0 && find.iStart < rows ? find.iStart : 0;
  const int searched = (how.flags & LVFI_WRAP) ? rows : rows - start;
  for (int step = 0; step < searched; ++step) {
    const int row = (start + step) % rows;
    if (Matches(WideFromText(ShownCell(row, 0)), how.psz, length, prefix)) return row;
  }
  return -1;
}

}  // namespace idwatch::win32
