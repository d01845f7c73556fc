// The Mail tab of a new user, signed out on the sample data, in a real window.
#include "journey_world.h"

#include "components/calendar/render/calendar_zoom.h"
#include "components/calendar/view/calendar_page.h"
#include "components/calendar/view/calendar_pager.h"
#include "components/calendar/view/zarizo_calendar.h"
#include "components/controls/button/zarizo_button.h"
#include "components/controls/keyboard/key_registry.h"
#include "components/controls/tag_editor/chip_input_field.h"
#include "features/auth/domain/fake_user.h"
#include "features/calendar/presentation/screens/calendar_screen.h"
#include "features/common/shell_hooks/main_screen_reactions.h"
#include "features/mail/presentation/compose/mail_edit_screen.h"
#include "features/mail/presentation/compose/rich_mail_editor.h"
#include "features/mail/presentation/mail_content_widget.h"
#include "features/mail/presentation/mail_list_screen.h"
#include "features/task/application/calendar_task_list_controller.h"
#include "features/task/application/task_list_controller.h"
#include "features/task/presentation/create_popup/inbox_simple_task_create_widget.h"
#include "features/task/presentation/screens/task_calendar_screen.h"
#include "features/task/presentation/widgets/task_simple_create_widget.h"
#include "features/time_saved/presentation/time_saved_button.h"
#include "features/time_saved/presentation/time_saved_screen.h"
#include "platform/web/web_view.h"

#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <memory>
#include <utility>

namespace zarizo::test {
namespace {
// ---- Mail ------------------------------------------------------------------

TEST_F(Journey, MailANewUserReadsSelectsSearchesAndComposes) {
  openTab(TabType::mail);
  ASSERT_TRUE(waitFor([&] {
    return shown<QWidget>([](QWidget *w) { return w->objectName() == QLatin1String("mailRow"); }).size() >= 3;
  })) << describe();

  // A click opens the first mail; Down opens the next one.
  QWidget *first =
      shown<QWidget>([](QWidget *w) { return w->objectName() == QLatin1String("mailRow"); }).front();
  click(first);
  MailListScreen *list = window_->findChild<MailListScreen *>();
  ASSERT_NE(list, nullptr);
  const QString firstId = list->rows().front().id().value_or(QString());
  const QString secondId = list->rows().at(1).id().value_or(QString());
  EXPECT_TRUE(waitFor([&] { return list->selectedItemId() == firstId; })) << describe();
  key(Qt::Key_Down);
  EXPECT_TRUE(waitFor([&] { return list->selectedItemId() == secondId; })) << describe();

  // Shift+Down selects the open mail and the next one.
  key(Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_EQ(list->selection().selectedItemIds().size(), 2) << describe();
  // Escape drops the selection.
  key(Qt::Key_Escape);
  EXPECT_TRUE(waitFor([&] { return list->selection().selectedItemIds().isEmpty(); })) << describe();

  // The search button opens the search field; Escape leaves it.
  click(byName(QStringLiteral("mailSearchButton")));
  ASSERT_TRUE(waitFor([&] { return byName(QStringLiteral("mailSearchBar")) != nullptr; })) << describe();
  type(QStringLiteral("invoice"));
  key(Qt::Key_Return);
  settle(600);
  key(Qt::Key_Escape);
  EXPECT_TRUE(waitFor([&] { return byName(QStringLiteral("mailSearchButton")) != nullptr; })) << describe();

  // Compose opens the compose window.
  click(byName(QStringLiteral("mailMainButton")));
  EXPECT_TRUE(waitFor([&] { return showsText(QStringLiteral("New Message")); })) << describe();

  screenshot(QStringLiteral("mail"));
  EXPECT_TRUE(showsText(QStringLiteral("Compose")));
  EXPECT_TRUE(isUnderPointer(QStringLiteral("mailMainButton")));
}

class MailJourney : public Journey {
protected:
  MailEditScreen *compose() const {
    MailEditScreen *c = window_->findChild<MailEditScreen *>();
    return c && c->isOpen() && seen(c) ? c : nullptr;
  }
  QWidget *toField() const {
    return compose() ? compose()->recipientField(ComposeFocus::to)->textField() : nullptr;
  }
  QString bodyHtml() const { return compose() ? compose()->editorHtml().value_or(QString()) : QString(); }
  // The page itself has put the caret in the body's text: keys sent now
  // are the text's.
  bool bodyHasTheCaret() {
    return waitFor(
        [&] {
          QPointer<MailEditScreen> screen = compose();
          if (!screen)
            return false;
          // The answer may come after this wait gave up: it owns its flags.
          auto answer = std::make_shared<std::pair<bool, bool>>(false, false);
          screen->editorController()->evaluateJavascriptWithResult(
              QStringLiteral("document.hasFocus() && document.activeElement === "
                             "document.querySelector('.note-editable')"),
              [answer](const QVariant &result, const QString &) {
                *answer = {true, result.toBool()};
              });
          waitFor([&] { return answer->first || !screen; });
          return answer->second;
        },
        10000);
  }
  QList<QWidget *> mailRows() const {
    return shown<QWidget>([](QWidget *w) { return w->objectName() == QLatin1String("mailRow"); });
  }
};

TEST_F(MailJourney, ANewUserWritesAMailClosesItAndFindsTheDraft) {
  openTab(TabType::mail);
  ASSERT_TRUE(waitFor([&] { return mailRows().size() >= 3; })) << describe();
  click(byName(QStringLiteral("mailMainButton")));
  ASSERT_TRUE(waitFor([&] { return compose() != nullptr; })) << describe();
  // The To field takes the keys once the window is ready.
  ASSERT_TRUE(waitFor([&] { return focused() == toField(); })) << describe();

  // A name with spaces stays one recipient, marked as no address.
  type(QStringLiteral("not an address"));
  // Tab moves on at once: the letters typed right after it are the subject's.
  ensureActive();
  QTest::keyClick(handle(), Qt::Key_Tab);
  for (const QChar c : QStringLiteral("Plans"))
    QTest::keyClick(handle(), c.toLatin1());
  settle(200);
  EXPECT_EQ(compose()->subject(), QStringLiteral("Plans")) << describe();
  ASSERT_EQ(compose()->to().size(), 1) << describe();
  EXPECT_EQ(compose()->to().front().address, QStringLiteral("not an address"));
  QWidget *chip = byText<QLabel>(QStringLiteral("not an address"));
  ASSERT_NE(chip, nullptr) << describe();
  EXPECT_TRUE(chip->parentWidget()->property("invalidAddress").toBool())
      << "the chip is marked as no address";
  // A second Tab goes to the body, and the letters after it are the body's.
  ensureActive();
  QTest::keyClick(handle(), Qt::Key_Tab);
  for (const QChar c : QStringLiteral("Lunch"))
    QTest::keyClick(handle(), c.toLatin1());
  settle(200);
  EXPECT_TRUE(waitFor([&] { return bodyHtml().contains(QStringLiteral("Lunch")); })) << describe();
  EXPECT_EQ(compose()->subject(), QStringLiteral("Plans"));

  // Escape closes the window and keeps the mail as a draft in the banner.
  settle(800);
  key(Qt::Key_Escape);
  ASSERT_TRUE(waitFor([&] { return compose() == nullptr; })) << describe();
  QPushButton *entry = nullptr;
  EXPECT_TRUE(waitFor([&] {
    entry =
        shown<QPushButton>([](QPushButton *b) {
          return b->objectName() == QLatin1String("draftOpen") && b->text().contains(QLatin1String("Plans"));
        }).value(0);
    return entry != nullptr;
  })) << describe();
  settle(1000);
  EXPECT_FALSE(showsText(QStringLiteral("Failed to save draft"))) << describe();

  // The draft opens again with what was written.
  ASSERT_NE(entry, nullptr);
  click(entry);
  ASSERT_TRUE(waitFor([&] { return compose() != nullptr; })) << describe();
  EXPECT_EQ(compose()->subject(), QStringLiteral("Plans"));
  EXPECT_TRUE(waitFor([&] { return bodyHtml().contains(QStringLiteral("Lunch")); })) << describe();
  // And with the recipient that is no address, still one chip marked so.
  QWidget *chipAgain = nullptr;
  EXPECT_TRUE(waitFor([&] {
    return (chipAgain = byText<QLabel>(QStringLiteral("not an address"))) != nullptr;
  })) << describe();
  ASSERT_NE(chipAgain, nullptr);
  EXPECT_TRUE(chipAgain->parentWidget()->property("invalidAddress").toBool())
      << "the chip is marked as no address";
  ASSERT_EQ(compose()->to().size(), 1) << describe();
  EXPECT_EQ(compose()->to().front().address, QStringLiteral("not an address"));

  // The Close button keeps it too (in Drafts rather than the banner), and
  // no save fails.
  settle(800);
  click(byName(QStringLiteral("composeClose")));
  ASSERT_TRUE(waitFor([&] { return compose() == nullptr; })) << describe();
  settle(1000);
  EXPECT_FALSE(showsText(QStringLiteral("Failed to save draft"))) << describe();
  screenshot(QStringLiteral("mail-draft"));
  EXPECT_FALSE(showsText(QStringLiteral("Failed to save draft")));
  EXPECT_TRUE(showsText(QStringLiteral("Compose"))) << describe();
  EXPECT_TRUE(isUnderPointer(QStringLiteral("MailScreen"))) << describe();
}

// Lines typed fast into the body push the caret below the window's bottom
// edge: the window follows it, as it does a key at a time.
TEST_F(MailJourney, ANewUserTypesManyLinesFastAndTheCaretStaysInView) {
  openTab(TabType::mail);
  ASSERT_TRUE(waitFor([&] { return mailRows().size() >= 3; })) << describe();
  click(byName(QStringLiteral("mailMainButton")));
  ASSERT_TRUE(waitFor([&] { return compose() != nullptr; })) << describe();
  ASSERT_TRUE(waitFor([&] { return focused() == toField(); })) << describe();
  ensureActive();
  QTest::keyClick(handle(), Qt::Key_Tab);
  QTest::keyClick(handle(), Qt::Key_Tab);
  // Tab hands the focus to the page, which puts the caret in the text a
  // moment later; the keys go once it is there, however late a loaded
  // machine makes that.
  ASSERT_TRUE(bodyHasTheCaret()) << describe();
  for (int i = 0; i < 40; ++i) {
    for (const QChar c : QStringLiteral("line %1").arg(i))
      QTest::keyClick(handle(), c.toLatin1());
    QTest::keyClick(handle(), Qt::Key_Return);
  }
  // Three hundred keys wait for the page at once, and it works through them
  // at its own pace: the wait lasts as long as the text keeps growing.
  QString seen;
  bool arrived = false;
  while (!arrived && waitFor([&] {
    const QString now = bodyHtml();
    arrived = now.contains(QStringLiteral("line 39"));
    return arrived || std::exchange(seen, now) != now;
  })) {
  }
  ASSERT_TRUE(arrived) << "the body stopped at: " << seen.right(200).toStdString() << "\n" << describe();
  auto *area = compose()->findChild<QScrollArea *>(QStringLiteral("composeScroll"));
  ASSERT_NE(area, nullptr);
  EXPECT_GT(area->verticalScrollBar()->maximum(), 0) << "the body is taller than the window";
  // The bottom of the body, in the window's scrolled area.
  const auto caretInArea = [&]() -> std::optional<int> {
    std::optional<int> bottom;
    bool done = false;
    QPointer<MailEditScreen> screen = compose();
    screen->editorController()->evaluateJavascriptWithResult(
        // Typed at the end, the caret stands on the body's last line.
        QStringLiteral("document.querySelector('.note-editable').getBoundingClientRect().bottom"),
        [&](const QVariant &result, const QString &) {
          if (screen && result.isValid() && !result.isNull() && result.toDouble() >= 0) {
            QWidget *view = screen->editor()->pageView()->widget();
            const int y = int(result.toDouble() * screen->editor()->pageZoom());
            bottom = view->mapTo(area->viewport(), QPoint(0, y)).y();
          }
          done = true;
        });
    waitFor([&] { return done; });
    return bottom;
  };
  std::optional<int> at;
  EXPECT_TRUE(waitFor([&] {
    at = caretInArea();
    return at && *at > 0 && *at <= area->viewport()->height();
  })) << "the caret's line ends at "
      << at.value_or(-1) << " in a window " << area->viewport()->height() << " tall; scrolled "
      << area->verticalScrollBar()->value() << " of " << area->verticalScrollBar()->maximum() << ", editor "
      << compose()->editor()->height() << " for a page of " << compose()->editor()->docHeight();
  screenshot(QStringLiteral("mail-long-body"));
}

TEST_F(MailJourney, ANewUserArchivesAndTrashesTheOpenMailByKeyAndUndoesBoth) {
  openTab(TabType::mail);
  ASSERT_TRUE(waitFor([&] { return mailRows().size() >= 3; })) << describe();
  MailListScreen *list = window_->findChild<MailListScreen *>();
  ASSERT_NE(list, nullptr);
  const auto rowOf = [&](const QString &id) -> QWidget * {
    for (QWidget *w : mailRows())
      if (auto *row = qobject_cast<ZarizoButton *>(w); row && row->id() == id)
        return row;
    return nullptr;
  };
  const auto placeOf = [&](const QString &id) {
    for (int i = 0; i < list->rows().size(); ++i)
      if (list->rows().at(i).id() == id)
        return i;
    return -1;
  };
  ASSERT_GE(list->rows().size(), 3);
  const QString id = list->rows().at(1).id().value_or(QString());
  const QString next = list->rows().at(2).id().value_or(QString());

  const struct {
    const char *name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    QString toast;
  } steps[] = {
      {"archive with E", Qt::Key_E, Qt::NoModifier, QStringLiteral("Mail archived")},
      {"trash with Shift+3", Qt::Key_NumberSign, Qt::ShiftModifier, QStringLiteral("Mail moved to trash")},
  };
  for (const auto &step : steps) {
    SCOPED_TRACE(step.name);
    ASSERT_TRUE(waitFor([&] { return !showsText(QStringLiteral("Undo")); }, 10000)) << describe();
    click(rowOf(id));
    ASSERT_TRUE(waitFor([&] { return list->selectedItemId() == id; })) << describe();
    settle(300);
    key(step.key, step.modifiers);
    EXPECT_TRUE(waitFor([&] { return showsText(step.toast); })) << describe();
    // The row leaves the list, and the mail that stood after it opens in its place.
    EXPECT_TRUE(waitFor([&] { return rowOf(id) == nullptr && placeOf(id) == -1; })) << describe();
    EXPECT_TRUE(waitFor([&] { return list->selectedItemId() == next; })) << describe();

    // Undo in the toast puts the row back where it stood.
    click(byText(QStringLiteral("Undo")));
    EXPECT_TRUE(waitFor([&] { return rowOf(id) != nullptr && placeOf(id) == 1; })) << describe();
  }

  ASSERT_TRUE(waitFor([&] { return !showsText(QStringLiteral("Undo")); }, 10000)) << describe();
  screenshot(QStringLiteral("mail-undo"));
  EXPECT_FALSE(showsText(QStringLiteral("Mail moved to trash")));
  EXPECT_TRUE(showsText(QStringLiteral("Compose"))) << describe();
  EXPECT_NE(rowOf(id), nullptr) << describe();
  EXPECT_TRUE(isUnderPointer(QStringLiteral("MailScreen"))) << describe();
}

TEST_F(MailJourney, ANewUserReadsAnAttachmentAQuoteAndRemoteImages) {
  openTab(TabType::mail);
  ASSERT_TRUE(waitFor([&] { return mailRows().size() >= 3; })) << describe();
  MailListScreen *list = window_->findChild<MailListScreen *>();
  ASSERT_NE(list, nullptr);

  // Down walks the list to a mail; its subject then shows in the reading pane.
  const auto openBySubject = [&](const QString &subject) {
    click(mailRows().front());
    for (int i = 0; i < 40; ++i) {
      const std::optional<QString> open = list->selectedItemId();
      for (const MailEntity &m : list->rows())
        if (m.id() == open && m.subject().value_or(QString()) == subject)
          return true;
      key(Qt::Key_Down);
    }
    return false;
  };

  // An attachment shows as its chip.
  ASSERT_TRUE(openBySubject(QStringLiteral("Contract draft for the pilot"))) << describe();
  EXPECT_TRUE(waitFor([&] { return byName(QStringLiteral("mail_detail_screen_attachments")) != nullptr; }))
      << describe();

  // Quoted text is folded behind a button that unfolds it.
  ASSERT_TRUE(openBySubject(QStringLiteral("Re: Booth photos for the launch"))) << describe();
  QWidget *unfold = nullptr;
  EXPECT_TRUE(waitFor([&] {
    unfold = byName(QStringLiteral("mailQuoteToggle"));
    return unfold != nullptr;
  })) << describe();
  auto *content = unfold ? qobject_cast<MailContentWidget *>(unfold->parentWidget()) : nullptr;
  ASSERT_NE(content, nullptr) << describe();
  EXPECT_FALSE(content->quoteExpanded());
  click(unfold);
  EXPECT_TRUE(waitFor([&] { return content->quoteExpanded(); })) << describe();

  // A mail with remote pictures holds them back until asked.
  ASSERT_TRUE(openBySubject(QStringLiteral("This week at Fabrikam"))) << describe();
  ASSERT_TRUE(waitFor([&] { return byText(QStringLiteral("Show images")) != nullptr; })) << describe();
  click(byText(QStringLiteral("Show images")));
  EXPECT_TRUE(waitFor([&] { return byText(QStringLiteral("Show images")) == nullptr; })) << describe();

  // Escape leaves the open mail.
  key(Qt::Key_Escape);
  screenshot(QStringLiteral("mail-read"));
  EXPECT_FALSE(showsText(QStringLiteral("Show images")));
  EXPECT_FALSE(showsText(QStringLiteral("Images in this mail are hidden."))) << describe();
  EXPECT_TRUE(isUnderPointer(QStringLiteral("MailScreen"))) << describe();
}

} // namespace
} // namespace zarizo::test
