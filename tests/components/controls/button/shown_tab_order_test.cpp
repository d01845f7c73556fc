#include "components/controls/keyboard/shown_tab_order.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace zarizo;

namespace {

// A window whose Tab key takes the shown order, as the main window's does.
class ShownOrderWindow : public QWidget {
protected:
  bool focusNextPrevChild(bool next) override {
    if (QWidget *to = nextInShownOrder(this, QApplication::focusWidget(), next)) {
      to->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
      return true;
    }
    return QWidget::focusNextPrevChild(next);
  }
};

QPushButton *button(const char *name, QWidget *parent, QBoxLayout *into) {
  auto *b = new QPushButton(QString::fromLatin1(name), parent);
  b->setObjectName(QString::fromLatin1(name));
  into->addWidget(b);
  return b;
}

// A title bar over a side column and a page, made in another order than
// they show: the page's list before its header, the side column's last
// button and the title bar last of all (as a shell rebuilds them).
struct Frame {
  Frame() {
    auto *column = new QVBoxLayout(&window);
    auto *titleBar = new QWidget(&window);
    auto *titleRow = new QHBoxLayout(titleBar);
    auto *body = new QWidget(&window);
    auto *bodyRow = new QHBoxLayout(body);
    column->addWidget(titleBar);
    column->addWidget(body, 1);
    auto *side = new QWidget(body);
    auto *sideColumn = new QVBoxLayout(side);
    auto *page = new QWidget(body);
    auto *pageColumn = new QVBoxLayout(page);
    bodyRow->addWidget(side);
    bodyRow->addWidget(page, 1);
    auto *header = new QWidget(page);
    auto *headerRow = new QHBoxLayout(header);
    pageColumn->addWidget(header);
    button("list", page, pageColumn)->setMinimumHeight(200);
    button("home", side, sideColumn);
    button("task", side, sideColumn);
    button("search", header, headerRow);
    button("today", header, headerRow);
    button("hidden", header, headerRow)->hide();
    button("untabbed", header, headerRow)->setFocusPolicy(Qt::ClickFocus);
    sideColumn->addStretch(1);
    button("signIn", side, sideColumn);
    button("tour", titleBar, titleRow);
    button("saved", titleBar, titleRow);
    window.resize(600, 400);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    QApplication::processEvents();
  }
  QStringList walk(bool forward, int presses) {
    QStringList reached;
    for (int i = 0; i < presses; ++i) {
      QWidget *from = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
      QTest::keyClick(from, forward ? Qt::Key_Tab : Qt::Key_Backtab,
                      forward ? Qt::NoModifier : Qt::ShiftModifier);
      reached << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString());
    }
    return reached;
  }
  ShownOrderWindow window;
};

TEST(ShownTabOrder, TabGoesRoundTheControlsInTheOrderTheyShow) {
  Frame f;
  const QStringList order{"tour", "saved", "home", "task", "signIn", "search", "today", "list"};
  QStringList names;
  for (QWidget *w : shownTabOrder(&f.window))
    names << w->objectName();
  EXPECT_EQ(names, order);
  f.window.findChild<QWidget *>(QStringLiteral("tour"))->setFocus(Qt::OtherFocusReason);
  EXPECT_EQ(f.walk(true, 8), (order.mid(1) << "tour")) << "round from the last to the first";
  EXPECT_EQ(f.walk(false, 2), (QStringList{"list", "today"}));
  // From a widget that is no stop, the next stop after where it lies.
  f.window.findChild<QWidget *>(QStringLiteral("untabbed"))->setFocus(Qt::OtherFocusReason);
  EXPECT_EQ(f.walk(true, 1), QStringList{"list"});
}

} // namespace
