#include "app/main_window.h"

#include "app/settings.h"
#include "base/files.h"

namespace idwatch {

void TimerControl::SetPeriod(int milliseconds) {
  if (milliseconds < 0) milliseconds = 0;
  if (milliseconds == period_) return;
  period_ = milliseconds;
  Restart(milliseconds);
}

FilePath MainWindow::ExportDirectory() const { return RunDirectoryPath(); }

FilePath MainWindow::DocumentsDirectory() const { return DocumentsDirectoryPath(); }

DateTime MainWindow::ExportTime() const { return CurrentTime(); }

FilePath MainWindow::SettingsFile() const { return SettingsFilePath(); }

int MainWindow::UnexportedRows() const {
  const int rows = state_->list.RowCount();
  return rows > exportedRows_ ? rows - exportedRows_ : 0;
}

}  // namespace idwatch
