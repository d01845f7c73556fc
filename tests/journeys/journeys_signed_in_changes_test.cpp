// A signed-in user's changes made with the pointer and the keys reach the
// accounts in the world, a change the world refuses is taken back on screen,
// and what happens in the world while the app runs shows without a restart.
#include "signed_in_world.h"

#include "components/calendar/render/calendar_zoom.h"
#include "components/calendar/view/calendar_page.h"
#include "components/calendar/view/calendar_pager.h"
#include "components/calendar/view/zarizo_calendar.h"
#include "components/controls/button/zarizo_button.h"
#include "components/controls/side_pane/side_pane.h"
#include "features/calendar/presentation/screens/calendar_screen.h"
#include "features/mail/application/mail_action.h"
#include "features/mail/presentation/mail_list_screen.h"

#include <QScrollArea>
#include <QScrollBar>

namespace zarizo::test {
namespace {

class WorldChangesJourney : public SignedInJourney {
protected:
  // ---- mail ----------------------------------------------------------------

  QList<QWidget *> mailRows() const {
    return shown<QWidget>([](QWidget *w) { return w->objectName() == QLatin1String("mailRow"); });
  }
  QWidget *mailRowOf(const QString &id) const {
    for (QWidget *w : mailRows())
      if (auto *row = qobject_cast<ZarizoButton *>(w); row && row->id() == id)
        return row;
    return nullptr;
  }
  // The mail list shown now (the tab builds it again when the folder changes).
  MailListScreen *mailList() const {
    for (MailListScreen *l : window_->findChildren<MailListScreen *>())
      if (seen(l))
        return l;
    return nullptr;
  }
  int placeOf(const QString &id) const {
    MailListScreen *list = mailList();
    for (int i = 0; list && i < list->rows().size(); ++i)
      if (list->rows().at(i).id() == id)
        return i;
    return -1;
  }
  std::optional<QString> selectedMail() const {
    MailListScreen *list = mailList();
    return list ? list->selectedItemId() : std::nullopt;
  }
  // Whether the world still holds the message in the account's inbox.
  bool inWorldInbox(const QString &account, const QString &id) {
    if (account == QLatin1String(LocalWorld::gmailAddress)) {
      for (const Json &m : world_->gmail().gmail[account].messages)
        if (QString::fromStdString(m.value("id", std::string())) == id) {
          for (const Json &label : m["labelIds"])
            if (label.get<std::string>() == "INBOX")
              return true;
          return false;
        }
      return false;
    }
    FakeGraphAccount &box = world_->graph().graph[account];
    const std::string inbox = box.folders.value(QStringLiteral("inbox")).value("id", std::string());
    for (const Json &m : box.messages)
      if (QString::fromStdString(m.value("id", std::string())) == id)
        return m.value("parentFolderId", std::string()) == inbox;
    return false;
  }
  bool inWorldArchive(const QString &account, const QString &id) {
    if (account == QLatin1String(LocalWorld::gmailAddress))
      return !inWorldInbox(account, id);
    FakeGraphAccount &box = world_->graph().graph[account];
    const std::string archive = box.folders.value(QStringLiteral("archive")).value("id", std::string());
    for (const Json &m : box.messages)
      if (QString::fromStdString(m.value("id", std::string())) == id)
        return m.value("parentFolderId", std::string()) == archive;
    return false;
  }
  // The first shown row of the account whose mail is in the world's inbox.
  std::optional<QString> inboxRowOf(const QString &account, const QStringList &skip) {
    MailListScreen *list = mailList();
    if (!list)
      return std::nullopt;
    for (const MailEntity &m : list->rows()) {
      const QString id = m.id().value_or(QString());
      if (m.hostEmail() == account && !skip.contains(id) && mailRowOf(id) && inWorldInbox(account, id))
        return id;
    }
    return std::nullopt;
  }

  // ---- calendar ------------------------------------------------------------

  static CalendarPage &page(ZarizoCalendar &calendar) { return *calendar.pager().page(0); }
  struct Tile {
    QRect rect; // in window coordinates
    WallTime start;
  };
  std::optional<Tile> tileOf(ZarizoCalendar &calendar, const QString &title) {
    CalendarPage &p = page(calendar);
    const PageFrame f = p.frame();
    const double z = calendarZoom();
    for (ItemPlacement *v : p.itemLayout().views()) {
      if (!v->rect || !v->appointment || v->appointment->subject != title)
        continue;
      const QRectF r = v->rect->translated(f.rulerWidth, f.slotsTop() - f.scrollOffset);
      return Tile{QRect(calendar.mapTo(window_.get(), (r.topLeft() * z).toPoint()), (r.size() * z).toSize()),
                  v->appointment->actualStartTime};
    }
    return std::nullopt;
  }
  void scrollTo(ZarizoCalendar &calendar, double hour) {
    QScrollBar *bar = page(calendar).verticalBar();
    bar->setValue(int(hour * page(calendar).frame().hourHeight() * calendarZoom()));
    settle(200);
  }
  void drag(QPoint from, QPoint to) {
    ensureActive();
    pointer_ = from;
    QTest::mouseMove(handle(), from);
    settle(60);
    QTest::mousePress(handle(), Qt::LeftButton, {}, from);
    settle(60);
    for (int i = 1; i <= 8; ++i) {
      pointer_ = from + (to - from) * i / 8;
      QTest::mouseMove(handle(), pointer_);
      settle(60);
    }
    QTest::mouseRelease(handle(), Qt::LeftButton, {}, to);
    settle(300);
  }
  // The event's tile taken by its middle and dropped `hours` lower.
  void dragDown(ZarizoCalendar &calendar, const QString &title, int hours) {
    std::optional<Tile> tile;
    ASSERT_TRUE(waitFor([&] { return (tile = tileOf(calendar, title)).has_value(); }, 20000))
        << title.toStdString() << " is not drawn\n"
        << describe();
    const QPoint grab(tile->rect.left() + 8, tile->rect.top() + tile->rect.height() / 2);
    const int step = int(page(calendar).frame().hourHeight() * calendarZoom() * hours);
    drag(grab, grab + QPoint(0, step));
  }
  static int hourOf(const Tile &t) { return t.start.hour(); }
  // The event's start as the provider holds it, in this machine's time.
  QDateTime worldStart(WorldService provider, const QString &id) const {
    const std::optional<Json> e = world_->event(provider, id);
    if (!e)
      return {};
    const QString at = QString::fromStdString((*e)["start"].value("dateTime", std::string()));
    if (provider == WorldService::google)
      return QDateTime::fromString(at, Qt::ISODate).toLocalTime();
    // Graph: a wall time in the zone named beside it (UTC here).
    QDateTime utc = QDateTime::fromString(at.left(19), QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    utc.setTimeZone(QTimeZone::utc());
    return utc.toLocalTime();
  }
};

// Archived with E in the Mail tab, a mail of each account leaves the inbox
// in the world; while the world refuses the change, the row comes back where
// it stood and the world's mail stays in its inbox.
TEST_F(WorldChangesJourney, AMailArchivedByKeyReachesTheWorldAndARefusedArchiveComesBack) {
  signInAndConnect({QStringLiteral("connect_gmail"), QStringLiteral("connect_outlook_mail")});
  if (HasFatalFailure())
    return;
  openTab(TabType::mail);
  MailListScreen *list = nullptr;
  ASSERT_TRUE(waitFor([&] { return (list = window_->findChild<MailListScreen *>()) != nullptr; }))
      << describe();

  struct Case {
    QString account;
    std::function<void(const QString &id)> refuse;
    std::function<FakeMailProviders &()> mailbox;
  } cases[] = {
      {QString::fromLatin1(LocalWorld::gmailAddress),
       [&](const QString &) {
         world_->gmail().gmail[QString::fromLatin1(LocalWorld::gmailAddress)].refuseWrites = 500;
       },
       [&]() -> FakeMailProviders & { return world_->gmail(); }},
      {QString::fromLatin1(LocalWorld::outlookAddress),
       [&](const QString &id) {
         // Every message of the row's conversation.
         FakeGraphAccount &box = world_->graph().graph[QString::fromLatin1(LocalWorld::outlookAddress)];
         std::string conversation;
         for (const Json &m : box.messages)
           if (QString::fromStdString(m.value("id", std::string())) == id)
             conversation = m.value("conversationId", std::string());
         for (const Json &m : box.messages)
           if (m.value("conversationId", std::string()) == conversation)
             box.refusedMessages << QString::fromStdString(m.value("id", std::string()));
       },
       [&]() -> FakeMailProviders & { return world_->graph(); }},
  };
  QStringList used;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.account.toStdString());
    // The account's own inbox, from the folder list: its group opened, then
    // its Inbox. The list is drawn again on each choice.
    const auto tile = [&](const QString &route) -> QWidget * {
      auto *side = window_->findChild<SidePane *>(QStringLiteral("MailSideBar"));
      QWidget *t = side ? side->tileFor(route) : nullptr;
      // Scrolled to when it lies below the list's fold, as a person scrolls.
      for (QWidget *at = t; at && !seen(t); at = at->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(at)) {
          area->ensureWidgetVisible(t);
          break;
        }
      return seen(t) ? t : nullptr;
    };
    const QString inbox = c.account + QStringLiteral("INBOX");
    ASSERT_TRUE(waitFor([&] { return tile(c.account) != nullptr; }, 20000)) << describe();
    // The other account's open group is closed first, as a person tidies
    // the list to reach the next account.
    for (const Case &other : cases)
      if (other.account != c.account && tile(other.account + QStringLiteral("INBOX")))
        click(tile(other.account));
    ASSERT_TRUE(waitFor([&] { return tile(c.account) != nullptr; })) << describe();
    if (!tile(inbox))
      click(tile(c.account));
    ASSERT_TRUE(waitFor([&] { return tile(inbox) != nullptr; })) << describe();
    click(tile(inbox));
    ASSERT_TRUE(waitFor([&] {
      auto *side = window_->findChild<SidePane *>(QStringLiteral("MailSideBar"));
      return side && side->currentRoute() == inbox;
    })) << describe();
    // Archived: the toast, the row gone, the world's mail out of the inbox.
    std::optional<QString> id;
    ASSERT_TRUE(waitFor([&] { return (id = inboxRowOf(c.account, used)).has_value(); }, 30000)) << describe();
    used << *id;
    ASSERT_TRUE(waitFor([&] { return !showsText(QStringLiteral("Undo")); }, 15000)) << describe();
    click(mailRowOf(*id));
    ASSERT_TRUE(waitFor([&] { return selectedMail() == *id; })) << describe();
    settle(300);
    key(Qt::Key_E);
    EXPECT_TRUE(waitFor([&] { return showsText(QStringLiteral("Mail archived")); }, 15000)) << describe();
    EXPECT_TRUE(waitFor([&] { return placeOf(*id) == -1; })) << describe();
    EXPECT_TRUE(waitFor([&] { return inWorldArchive(c.account, *id); }, 20000)) << id->toStdString();
    screenshot(QStringLiteral("world-archived-") + c.account);

    // Refused: the row leaves and comes back where it stood; a toast says
    // the archive failed, and none tells of an archive that did not happen.
    ASSERT_TRUE(waitFor([&] { return !showsText(QStringLiteral("Undo")); }, 15000)) << describe();
    std::optional<QString> refused;
    ASSERT_TRUE(waitFor([&] { return (refused = inboxRowOf(c.account, used)).has_value(); }, 10000))
        << describe();
    used << *refused;
    const int place = placeOf(*refused);
    c.refuse(*refused);
    click(mailRowOf(*refused));
    ASSERT_TRUE(waitFor([&] { return selectedMail() == *refused; })) << describe();
    settle(300);
    const auto askedFor = [&](const QString &id) {
      for (const auto &[target, body] : c.mailbox().writes)
        if (target.contains(id) || QString::fromStdString(body.dump()).contains(id))
          return true;
      return false;
    };
    ASSERT_FALSE(askedFor(*refused));
    key(Qt::Key_E);
    // The world was asked and said no; the row stands where it stood.
    EXPECT_TRUE(waitFor([&] { return askedFor(*refused); }, 20000));
    EXPECT_TRUE(waitFor([&] { return placeOf(*refused) == place && mailRowOf(*refused); }, 20000))
        << "at " << placeOf(*refused) << " not " << place << describe();
    EXPECT_TRUE(waitFor([&] { return showsText(QString::fromLatin1(MailAction::archiveFailedToast)); }))
        << describe();
    EXPECT_FALSE(showsText(QStringLiteral("Mail archived"))) << describe();
    EXPECT_TRUE(inWorldInbox(c.account, *refused));
    screenshot(QStringLiteral("world-archive-refused-") + c.account);
    world_->gmail().gmail[QString::fromLatin1(LocalWorld::gmailAddress)].refuseWrites.reset();
    world_->graph().graph[QString::fromLatin1(LocalWorld::outlookAddress)].refusedMessages.clear();
  }
}

// An event of each calendar dragged two hours later on the Calendar tab
// moves in the world; a drag the world refuses puts the tile back where it
// was and leaves the world's event alone.
TEST_F(WorldChangesJourney, AnEventMovedByDragReachesTheWorldAndARefusedMoveGoesBack) {
  const QDate today = QDateTime::fromMSecsSinceEpoch(Clock::instance().nowMs()).toLocalTime().date();
  struct Case {
    WorldService provider;
    QString title;
    int hour;
    QString id;
  } cases[] = {
      {WorldService::google, QStringLiteral("Planning with the Google guests"), 9, {}},
      {WorldService::microsoft, QStringLiteral("Planning with the Outlook guests"), 14, {}},
  };
  for (Case &c : cases)
    c.id = world_->addEvent(c.provider, c.title, QDateTime(today, QTime(c.hour, 0)), 60);

  signInAndConnect({QStringLiteral("connect_google_calendar"), QStringLiteral("connect_outlook_calendar")});
  if (HasFatalFailure())
    return;
  openTab(TabType::calendar);
  CalendarScreen *screen = nullptr;
  ASSERT_TRUE(waitFor([&] { return (screen = window_->findChild<CalendarScreen *>()) != nullptr; }))
      << describe();
  ZarizoCalendar &calendar = screen->calendar();

  for (const Case &c : cases) {
    SCOPED_TRACE(c.title.toStdString());
    scrollTo(calendar, c.hour - 2);
    dragDown(calendar, c.title, 2);
    if (HasFatalFailure())
      return;
    EXPECT_TRUE(waitFor(
        [&] { return worldStart(c.provider, c.id) == QDateTime(today, QTime(c.hour + 2, 0)); }, 20000))
        << worldStart(c.provider, c.id).toString(Qt::ISODate).toStdString();
    EXPECT_TRUE(waitFor([&] {
      const std::optional<Tile> t = tileOf(calendar, c.title);
      return t && hourOf(*t) == c.hour + 2;
    })) << describe();
    screenshot(QStringLiteral("world-moved-") + c.title);

    // Refused: the world answers 500 to writes; the tile goes back.
    WorldFault refusing;
    refusing.status = 500;
    refusing.methods = {"PATCH", "PUT"};
    world_->setFault(c.provider, refusing);
    const auto writes = [&] {
      std::size_t n = 0;
      FakeHttpServer &server = c.provider == WorldService::google ? world_->google() : world_->microsoft();
      for (const FakeRequest &r : server.requests())
        n += r.method == "PATCH" || r.method == "PUT";
      return n;
    };
    const std::size_t writesBefore = writes();
    scrollTo(calendar, c.hour);
    dragDown(calendar, c.title, 1);
    if (HasFatalFailure())
      return;
    EXPECT_TRUE(waitFor([&] { return writes() > writesBefore; }, 20000));
    EXPECT_TRUE(waitFor(
        [&] {
          const std::optional<Tile> t = tileOf(calendar, c.title);
          return t && hourOf(*t) == c.hour + 2;
        },
        20000))
        << describe();
    EXPECT_EQ(worldStart(c.provider, c.id), QDateTime(today, QTime(c.hour + 2, 0)));
    screenshot(QStringLiteral("world-move-refused-") + c.title);
    world_->clearFaults();
  }
}

// Once the calendars are connected the app asks each provider to tell it of
// changes: a guest who renames an event while the app runs is seen on the
// Calendar tab through that channel or subscription, without a reload.
TEST_F(WorldChangesJourney, AnEventAGuestRenamesWhileTheAppRunsShowsOnTheCalendar) {
  const QDate today = QDateTime::fromMSecsSinceEpoch(Clock::instance().nowMs()).toLocalTime().date();
  struct Case {
    WorldService provider;
    QString title;
    int hour;
    QString id;
  } cases[] = {
      {WorldService::google, QStringLiteral("Review with the Google guests"), 10, {}},
      {WorldService::microsoft, QStringLiteral("Review with the Outlook guests"), 15, {}},
  };
  for (Case &c : cases)
    c.id = world_->addEvent(c.provider, c.title, QDateTime(today, QTime(c.hour, 0)), 60);

  signInAndConnect({QStringLiteral("connect_google_calendar"), QStringLiteral("connect_outlook_calendar")});
  if (HasFatalFailure())
    return;
  openTab(TabType::calendar);
  CalendarScreen *screen = nullptr;
  ASSERT_TRUE(waitFor([&] { return (screen = window_->findChild<CalendarScreen *>()) != nullptr; }))
      << describe();
  ZarizoCalendar &calendar = screen->calendar();
  for (const Case &c : cases) {
    scrollTo(calendar, c.hour - 1);
    EXPECT_TRUE(waitFor([&] { return tileOf(calendar, c.title).has_value(); }, 20000))
        << c.title.toStdString() << describe();
  }

  // The primary Google calendar has a watch channel, the Outlook calendar a
  // subscription on its events.
  const QString primary = QString::fromLatin1(LocalWorld::gmailAddress);
  EXPECT_TRUE(waitFor(
      [&] {
        for (const Json &channel : world_->googleWatchChannels())
          if (QString::fromStdString(channel.value("resourceId", std::string())) ==
              QStringLiteral("res-") + primary)
            return true;
        return false;
      },
      20000));
  EXPECT_TRUE(waitFor(
      [&] {
        for (const Json &sub :
             world_->graph().graph[QString::fromLatin1(LocalWorld::outlookAddress)].subscriptions)
          if (sub.value("resource", std::string()) == "me/calendars/AAMkCalMain/events")
            return true;
        return false;
      },
      20000));

  for (const Case &c : cases) {
    SCOPED_TRACE(c.title.toStdString());
    const QString renamed = c.title + QStringLiteral(" (moved to the big room)");
    if (c.provider == WorldService::google)
      ASSERT_TRUE(world_->guestRenamesGoogleEvent(c.id, renamed));
    else
      ASSERT_TRUE(world_->guestRenamesOutlookEvent(c.id, renamed));
    scrollTo(calendar, c.hour - 1);
    EXPECT_TRUE(waitFor([&] { return tileOf(calendar, renamed).has_value(); }, 20000)) << describe();
    EXPECT_FALSE(tileOf(calendar, c.title).has_value());
    screenshot(QStringLiteral("world-guest-renamed-") + c.title);
  }
}

// While the app runs, a mail arrives in Gmail: the push notice the backend
// relays brings it into the open list without a reload.
TEST_F(WorldChangesJourney, AMailArrivingInGmailWhileTheAppRunsShowsInTheOpenList) {
  signInAndConnect({QStringLiteral("connect_gmail")});
  if (HasFatalFailure())
    return;

  // A new Gmail mail.
  openTab(TabType::mail);
  ASSERT_TRUE(waitFor([&] { return mailList() && !mailList()->rows().isEmpty(); }, 30000)) << describe();
  const auto listed = [&](const QString &subject) {
    MailListScreen *list = mailList();
    if (!list)
      return false;
    for (const MailEntity &m : list->rows())
      if (m.subject().value_or(QString()) == subject && mailRowOf(m.id().value_or(QString())))
        return true;
    return false;
  };
  const QString subject = world_->deliverMail();
  ASSERT_FALSE(subject.isEmpty());
  EXPECT_TRUE(waitFor([&] { return listed(subject); }, 30000)) << subject.toStdString() << describe();
  screenshot(QStringLiteral("world-live-mail"));
}

} // namespace
} // namespace zarizo::test
