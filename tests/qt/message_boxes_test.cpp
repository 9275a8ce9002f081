// The question box: its buttons, the answer each way of closing it gives, and
// the program taking it back.
// The fatal-error box: shown from the user-interface thread or for a worker,
// then the end of the process; and no hang when the user-interface thread
// cannot show it.

#include "app/qt/message_boxes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

#include "base/codepage.h"
#include "base/message_box.h"

namespace idwatch {
namespace {

// Answers the fatal-error box and says on stderr whether it looked right.
void AnswerFatalBoxes(QTimer& timer) {
  QObject::connect(&timer, &QTimer::timeout, [] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    const bool right = box->windowTitle() == QString::fromUtf8("信息：") &&
                       box->text() == QStringLiteral("disk on fire") && box->icon() == QMessageBox::Critical &&
                       box->buttons().size() == 1;
    std::fprintf(stderr, right ? "fatal box as expected\n" : "fatal box wrong\n");
    std::fflush(stderr);
    box->button(QMessageBox::Ok)->click();
  });
  timer.start(10);
}

TEST(QuestionBox, AnswersAsTheUserClosedIt) {
  struct Case {
    const char* name;
    std::function<void(QMessageBox&)> close;
    Answer answer;
  };
  auto press = [](QMessageBox::StandardButton button) {
    return [button](QMessageBox& box) { box.button(button)->click(); };
  };
  const Case cases[] = {
      {"是", press(QMessageBox::Yes), Answer::Yes},
      {"否", press(QMessageBox::No), Answer::No},
      {"取消", press(QMessageBox::Cancel), Answer::Cancel},
      {"Esc", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }, Answer::Cancel},
      {"Enter: 是 is the default", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Return); }, Answer::Yes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QStringList buttons;
    QString title;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || !box->isVisible()) return;
      closer.stop();
      title = box->windowTitle();
      for (QAbstractButton* button : box->buttons()) buttons.push_back(button->text());
      c.close(*box);
    });
    closer.start(10);
    EXPECT_EQ(AskInQuestionBox(TextFromUtf8("要吗？")), c.answer);
    EXPECT_EQ(title, QString::fromUtf8("信息："));
    buttons.sort();
    QStringList expected{QString::fromUtf8("是"), QString::fromUtf8("否"), QString::fromUtf8("取消")};
    expected.sort();
    EXPECT_EQ(buttons, expected);
  }
}

// The program takes a question back from inside the box's loop: the box
// closes and the answer says so; the next question is answered as usual.
TEST(QuestionBox, ATakenBackQuestionClosesItsBox) {
  InstallMessageBoxes();
  WithdrawQuestion();  // no question open: nothing to take back, nothing remembered
  for (const bool takeBack : {true, false}) {
    SCOPED_TRACE(takeBack ? "taken back" : "answered");
    QTimer inside;
    QObject::connect(&inside, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || !box->isVisible()) return;
      inside.stop();
      if (takeBack) {
        WithdrawQuestion();
      } else {
        box->button(QMessageBox::No)->click();
      }
    });
    inside.start(10);
    EXPECT_EQ(AskYesNoCancel(TextFromUtf8("要吗？")), takeBack ? Answer::Withdrawn : Answer::No);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  }
}

TEST(FatalErrorBoxDeathTest, ShowsTheErrorAndEndsTheProgramFromAnyThread) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const bool fromWorker : {false, true}) {
    SCOPED_TRACE(fromWorker ? "from a worker" : "from the user-interface thread");
    EXPECT_EXIT(
        {
          InstallMessageBoxes();
          QTimer answer;
          AnswerFatalBoxes(answer);
          if (fromWorker) {
            // Never joined: the process ends under it.
            new std::thread([] { FatalError("disk on fire"); });
          } else {
            QTimer::singleShot(0, [] { FatalError("disk on fire"); });
          }
          QEventLoop().exec();
        },
        ::testing::ExitedWithCode(EXIT_FAILURE), "disk on fire(.|\n)*fatal box as expected");
  }
}

TEST(FatalErrorBoxDeathTest, AWorkerEndsTheProgramWhenTheUserInterfaceThreadCannotAnswer) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        InstallMessageBoxes();
        new std::thread([] { FatalError("disk on fire"); });
        // Busy, as if waiting for something the failing worker holds.
        std::this_thread::sleep_for(std::chrono::seconds(60));
      },
      ::testing::ExitedWithCode(EXIT_FAILURE), "disk on fire");
}

}  // namespace
}  // namespace idwatch
