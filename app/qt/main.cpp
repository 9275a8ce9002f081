// The Linux program: start-up, the window, the event loop, and the exit.

#include <QApplication>
#include <QIcon>

#include <memory>
#include <utility>

#include "app/handlers.h"
#include "app/program.h"
#include "app/qt/message_boxes.h"
#include "app/qt/qt_main_window.h"

int main(int argc, char** argv) {
  std::shared_ptr<idwatch::SharedState> state = idwatch::StartUp();
  QApplication application(argc, argv);
  // The installed icon theme's picture, else the one built into the program.
  QApplication::setWindowIcon(QIcon::fromTheme("idwatch", QIcon(":/idwatch/idwatch.png")));
  QGuiApplication::setDesktopFileName("idwatch");
  idwatch::InstallMessageBoxes();

  // Never deleted: the process ends with the window still in place.
  auto* window = new idwatch::QtMainWindow(std::move(state));
  // The rows a former run left unexported come back before the window shows.
  idwatch::OnStart(*window);
  window->show();
  const int exitCode = QApplication::exec();

  // Closing the window has ended the loop. EndProgram runs OnExit and ends
  // the process at once (_Exit): workers still waiting for a page are neither
  // waited for nor stopped, and neither the window nor the QApplication is
  // destroyed while a worker may still be queueing a call to the list's view.
  idwatch::EndProgram(*window, exitCode);
}
