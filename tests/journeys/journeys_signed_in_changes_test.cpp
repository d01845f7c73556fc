// A signed-in user's changes made with the pointer and the keys reach the
// accounts in the world, a change the world refuses is taken back on screen,
// and what happens in the world while the app runs shows without a restart.
#include "signed_in_world.h"

#include "calendar_grid.h"
#include "components/calendar/render/calendar_zoom.h"
#include "components/calendar/view/calendar_page.h"
#include "components/calendar/view/calendar_pager.h"
#include "components/calendar/view/zarizo_calendar.h"
#include "components/controls/button/zarizo_button.h"
#include "components/controls/side_pane/side_pane.h"
#include "components/controls/tag_editor/chip_input_field.h"
#include "features/calendar/presentation/event_editor/calender_simple_create_widget.h"
#include "features/calendar/presentation/event_editor/event_editor_sections.h"
#include "features/calendar/presentation/event_editor/event_editor_state.h"
#include "features/calendar/presentation/screens/calendar_screen.h"
#include "features/calendar/presentation/widgets/calendar_desktop_time_field.h"
#include "features/calendar/presentation/widgets/editor_controls.h"
#include "features/mail/application/mail_action.h"
#include "features/mail/application/mail_list_controller.h"
#include "features/mail/infrastructure/db_mail_datasource.h"
#include "features/mail/presentation/compose/mail_edit_screen.h"
#include "features/mail/presentation/mail_list_rules.h"
#include "features/mail/presentation/mail_list_screen.h"
#include "platform/mime/mime_message.h"

#include <QAccessible>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>

namespace zarizo::test {
namespace {

class WorldChangesJourney : public SignedInJourney {
protected:
  // Signed in with the Google and the Outlook calendar connected, and on the
  // Calendar tab.
  void connectCalendarsAndOpen(ZarizoCalendar *&calendar) {
    signInAndConnect({QStringLiteral("connect_google_calendar"), QStringLiteral("connect_outlook_calendar")});
    if (HasFatalFailure())
      return;
    openTab(TabType::calendar);
    CalendarScreen *screen = nullptr;
    ASSERT_TRUE(waitFor([&] { return (screen = window_->findChild<CalendarScreen *>()) != nullptr; }))
        << describe();
    calendar = &screen->calendar();
  }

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

  // ---- side bar ------------------------------------------------------------

  // The side bar's tile of a route, scrolled to when it lies below the
  // list's fold, as a person scrolls.
  QWidget *sideTile(const QString &route) {
    auto *side = window_->findChild<SidePane *>(QStringLiteral("MailSideBar"));
    QWidget *t = side ? side->tileFor(route) : nullptr;
    for (QWidget *at = t; at && !seen(t); at = at->parentWidget())
      if (auto *area = qobject_cast<QScrollArea *>(at)) {
        area->ensureWidgetVisible(t);
        break;
      }
    return seen(t) ? t : nullptr;
  }
  // One account's folder from the side bar: the other account's open group
  // closed first, as a person tidies the list, its own opened, then the
  // folder. The list is drawn again on each choice.
  void openFolder(const QString &account, const QString &labelId) {
    const QString route = account + labelId;
    ASSERT_TRUE(waitFor([&] { return sideTile(account) != nullptr; }, 20000)) << describe();
    for (const char *name : {LocalWorld::gmailAddress, LocalWorld::outlookAddress})
      if (const QString other = QString::fromLatin1(name);
          other != account && sideTile(other + QStringLiteral("INBOX")))
        click(sideTile(other));
    ASSERT_TRUE(waitFor([&] { return sideTile(account) != nullptr; })) << describe();
    if (!sideTile(route))
      click(sideTile(account));
    ASSERT_TRUE(waitFor([&] { return sideTile(route) != nullptr; })) << describe();
    click(sideTile(route));
    ASSERT_TRUE(waitFor([&] {
      auto *side = window_->findChild<SidePane *>(QStringLiteral("MailSideBar"));
      return side && side->currentRoute() == route;
    })) << describe();
  }

  // The card that first introduces making a task from a mail takes the next
  // click anywhere for itself: a person answers it first.
  void answerTutorialCard() {
    if (QWidget *gotIt = byText(QStringLiteral("Got it"))) {
      click(gotIt);
      ASSERT_TRUE(waitFor([&] { return byText(QStringLiteral("Got it")) == nullptr; })) << describe();
    }
  }

  // ---- compose -------------------------------------------------------------

  MailEditScreen *compose() const {
    MailEditScreen *c = window_->findChild<MailEditScreen *>();
    return c && c->isOpen() && seen(c) ? c : nullptr;
  }
  bool bodyTakesKeys() {
    return waitFor([&] { return compose() && compose()->focusType() == ComposeFocus::body; }, 10000);
  }
  // Two lines typed into the body, the second after Return.
  void typeBody(const QString &first, const QString &second) {
    ASSERT_TRUE(bodyTakesKeys()) << describe();
    settle(600);
    type(first);
    key(Qt::Key_Return);
    type(second);
    ASSERT_TRUE(waitFor([&] {
      return compose() && compose()->editorHtml().value_or(QString()).contains(second);
    })) << describe();
    settle(600);
  }
  // The lines a reader sees in an HTML body.
  static QStringList linesOf(const QString &html) {
    QTextDocument doc;
    doc.setHtml(html);
    QStringList lines;
    for (const QString &line : doc.toPlainText().split(u'\n'))
      if (!line.trimmed().isEmpty())
        lines << line.trimmed().replace(QChar(0x00a0), QLatin1Char(' '));
    return lines;
  }
  // The raw message the world's Gmail got for a message of the account
  // whose Subject is `subject` and that went out (SENT, not a draft).
  std::optional<MimeMessage> gmailSent(const QString &subject) {
    for (const Json &m : world_->gmail().gmail[QString::fromLatin1(LocalWorld::gmailAddress)].messages) {
      bool sent = false;
      for (const Json &label : m.value("labelIds", Json::array()))
        sent = sent || label.get<std::string>() == "SENT";
      if (!sent || !m.contains("raw"))
        continue;
      QByteArray raw = QByteArray::fromStdString(m["raw"].get<std::string>());
      raw.replace('-', '+').replace('_', '/');
      std::optional<MimeMessage> mime = MimeMessage::parse(QByteArray::fromBase64(raw));
      if (mime && mime->subject() == subject)
        return mime;
    }
    return std::nullopt;
  }
  // The world's Outlook message of that subject in Sent Items.
  std::optional<Json> outlookSent(const QString &subject) {
    FakeGraphAccount &box = world_->graph().graph[QString::fromLatin1(LocalWorld::outlookAddress)];
    const std::string sent = box.folders.value(QStringLiteral("sentitems")).value("id", std::string());
    for (const Json &m : box.messages)
      if (m.value("parentFolderId", std::string()) == sent &&
          QString::fromStdString(m.value("subject", std::string())) == subject)
        return std::optional<Json>(m);
    return std::nullopt;
  }
  static QStringList addressesOf(const QList<MimeAddress> &people) {
    QStringList out;
    for (const MimeAddress &a : people)
      out << a.address;
    return out;
  }
  static QStringList addressesOf(const Json &recipients) {
    QStringList out;
    for (const Json &r : recipients)
      out << QString::fromStdString(r["emailAddress"].value("address", std::string()));
    return out;
  }
  static QString headerOf(const Json &message, const char *name) {
    for (const Json &h : message["payload"].value("headers", Json::array()))
      if (QString::fromStdString(h.value("name", std::string()))
              .compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
        return QString::fromStdString(h.value("value", std::string()));
    return {};
  }
  // The world's labels of a Gmail message.
  QStringList gmailLabels(const QString &id) {
    for (const Json &m : world_->gmail().gmail[QString::fromLatin1(LocalWorld::gmailAddress)].messages)
      if (QString::fromStdString(m.value("id", std::string())) == id) {
        QStringList labels;
        for (const Json &label : m["labelIds"])
          labels << QString::fromStdString(label.get<std::string>());
        labels.sort();
        return labels;
      }
    return {};
  }
  // The world's folder (well-known name) of an Outlook message.
  QString outlookFolder(const QString &id) {
    FakeGraphAccount &box = world_->graph().graph[QString::fromLatin1(LocalWorld::outlookAddress)];
    for (const Json &m : box.messages)
      if (QString::fromStdString(m.value("id", std::string())) == id)
        for (auto f = box.folders.cbegin(); f != box.folders.cend(); ++f)
          if (f.value().value("id", std::string()) == m.value("parentFolderId", std::string()))
            return f.key();
    return {};
  }

  // ---- calendar ------------------------------------------------------------

  static CalendarPage &page(ZarizoCalendar &calendar) { return calendar_grid::page(calendar); }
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
  static QDate dayOf(const WallTime &t) { return calendar_grid::dayOf(t); }
  // The tile of the title drawn on that day (a series draws one a day).
  std::optional<Tile> tileOn(ZarizoCalendar &calendar, const QString &title, const QDate &day) {
    CalendarPage &p = page(calendar);
    const PageFrame f = p.frame();
    const double z = calendarZoom();
    for (ItemPlacement *v : p.itemLayout().views()) {
      if (!v->rect || !v->appointment || v->appointment->subject != title ||
          dayOf(v->appointment->actualStartTime) != day)
        continue;
      const QRectF r = v->rect->translated(f.rulerWidth, f.slotsTop() - f.scrollOffset);
      return Tile{QRect(calendar.mapTo(window_.get(), (r.topLeft() * z).toPoint()), (r.size() * z).toSize()),
                  v->appointment->actualStartTime};
    }
    return std::nullopt;
  }
  QPoint slotPoint(ZarizoCalendar &calendar, const QDate &day, int hour, int minute) {
    return calendar_grid::slotPoint(window_.get(), calendar, day, hour, minute);
  }
  // Whether any tile is drawn under the point.
  bool tileAt(ZarizoCalendar &calendar, QPoint at) {
    CalendarPage &p = page(calendar);
    const PageFrame f = p.frame();
    const double z = calendarZoom();
    for (ItemPlacement *v : p.itemLayout().views()) {
      if (!v->rect || !v->appointment || v->reusable)
        continue;
      const QRectF r = v->rect->translated(f.rulerWidth, f.slotsTop() - f.scrollOffset);
      if (QRect(calendar.mapTo(window_.get(), (r.topLeft() * z).toPoint()), (r.size() * z).toSize())
              .adjusted(-2, -2, 2, 2)
              .contains(at))
        return true;
    }
    return false;
  }
  CalenderSimpleCreateWidget *shownPopup() const {
    const QList<CalenderSimpleCreateWidget *> open = shown<CalenderSimpleCreateWidget>();
    return open.isEmpty() ? nullptr : open.back();
  }
  // The day's tile of a series dragged `hours` lower, the scope chosen with
  // the pointer and OK.
  void dragOccurrence(ZarizoCalendar &calendar, const QString &title, const QDate &day, int hours,
                      const char *scope) {
    std::optional<Tile> tile;
    ASSERT_TRUE(waitFor([&] { return (tile = tileOn(calendar, title, day)).has_value(); }, 20000))
        << title.toStdString() << " is not drawn on " << day.toString(Qt::ISODate).toStdString() << "\n"
        << describe();
    const QPoint grab(tile->rect.left() + 8, tile->rect.top() + tile->rect.height() / 2);
    drag(grab, grab + QPoint(0, int(page(calendar).frame().hourHeight() * calendarZoom() * hours)));
    QWidget *choice = nullptr;
    ASSERT_TRUE(waitFor([&] { return (choice = byText(QString::fromLatin1(scope))) != nullptr; }))
        << describe();
    click(choice);
    click(byText(QStringLiteral("OK")));
    ASSERT_TRUE(waitFor([&] { return !showsText(QStringLiteral("Edit recurring event")); })) << describe();
  }
  // A provider's time ({dateTime, timeZone}) as the moment it names: Google
  // heeds the offset, Graph reads a wall time in the zone named beside it
  // (an IANA or a Windows name).
  static QDateTime instant(const Json &time) {
    const QString at = QString::fromStdString(time.value("dateTime", std::string()));
    const QDateTime withOffset = QDateTime::fromString(at, Qt::ISODate);
    if (withOffset.isValid() && withOffset.timeSpec() != Qt::LocalTime)
      return withOffset;
    const QTimeZone zone = zoneNamed(QString::fromStdString(time.value("timeZone", std::string("UTC"))));
    QDateTime wall = QDateTime::fromString(at.left(19), QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    wall.setTimeZone(zone);
    return wall;
  }
  // The zone a provider's event was written in: Google's start zone,
  // Graph's original start zone (its times are answered in UTC).
  static QTimeZone zoneNamed(const QString &name) {
    const QTimeZone zone(name.toUtf8());
    return zone.isValid() ? zone : QTimeZone(QTimeZone::windowsIdToDefaultIanaId(name.toUtf8()));
  }
  static QString zoneOf(WorldService provider, const Json &event) {
    if (provider == WorldService::google)
      return QString::fromStdString(event["start"].value("timeZone", std::string()));
    return QString::fromStdString(event.value("originalStartTimeZone", std::string()));
  }
  static QString rruleOf(const Json &event) {
    if (!event.contains("recurrence") || !event["recurrence"].is_array())
      return {};
    QStringList lines;
    for (const Json &line : event["recurrence"])
      lines << QString::fromStdString(line.get<std::string>());
    return lines.join(u'\n');
  }
  // The series' occurrences (and where a moved one went), as the provider
  // lists them: the original start of each and where it is now.
  QList<Json> worldEventsOf(WorldService provider, const QString &title) const {
    QList<Json> out;
    const char *field = provider == WorldService::google ? "summary" : "subject";
    for (const Json &e : world_->events(provider))
      if (QString::fromStdString(e.value(field, std::string())) == title)
        out << e;
    return out;
  }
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
// in the world, even when every token the world handed out has just stopped
// working (the account's token is renewed and the archive repeated); while
// the world refuses the change, the row comes back where it stood and the
// world's mail stays in its inbox.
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
    // The account's own inbox, from the folder list.
    openFolder(c.account, QStringLiteral("INBOX"));
    if (HasFatalFailure())
      return;
    // Archived: the toast, the row gone, the world's mail out of the inbox.
    std::optional<QString> id;
    ASSERT_TRUE(waitFor([&] { return (id = inboxRowOf(c.account, used)).has_value(); }, 30000)) << describe();
    used << *id;
    ASSERT_TRUE(waitFor([&] { return !showsText(QStringLiteral("Undo")); }, 15000)) << describe();
    click(mailRowOf(*id));
    ASSERT_TRUE(waitFor([&] { return selectedMail() == *id; })) << describe();
    settle(300);
    world_->expireTokens();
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
// moves in the world, also right after every token the world handed out
// stopped working; a drag the world refuses puts the tile back where it was
// and leaves the world's event alone.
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

  ZarizoCalendar *opened = nullptr;
  connectCalendarsAndOpen(opened);
  if (HasFatalFailure())
    return;
  ZarizoCalendar &calendar = *opened;

  for (const Case &c : cases) {
    SCOPED_TRACE(c.title.toStdString());
    scrollTo(calendar, c.hour - 2);
    world_->expireTokens();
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

// On each calendar, what the editor and the pointer change reaches the world
// as it was meant: an event made in the popup with a guest (at the times the
// popup showed, in this machine's zone), an event of another zone given a new
// start there (the same moment, its own zone kept), one later day of a daily
// series moved alone (an exception of that day only), and a later day moved
// with those after it (the series ends the day before, a new one starts
// there).
TEST_F(WorldChangesJourney, EditorChangesAndSeriesDragsReachTheWorldAsTheyWereMeant) {
  const QDate today = QDateTime::fromMSecsSinceEpoch(Clock::instance().nowMs()).toLocalTime().date();
  // The week the tab opens on starts today.
  const QDate first = today;
  const QString guest = QStringLiteral("ada.guest@example.test");
  struct Case {
    WorldService provider;
    QString name;     // the provider's word in the titles
    QString calendar; // the calendar the new event goes to, as the popup names it
    int seriesHour;
    int zonedHour;
    QString series, zoned;
  } cases[] = {
      {WorldService::google,
       QStringLiteral("Google"),
       QString::fromLatin1(LocalWorld::gmailAddress),
       6,
       9,
       {},
       {}},
      {WorldService::microsoft, QStringLiteral("Outlook"), QStringLiteral("Calendar"), 13, 16, {}, {}},
  };
  const auto seriesTitle = [](const Case &c) { return QStringLiteral("Daily check on ") + c.name; };
  const auto zonedTitle = [](const Case &c) { return QStringLiteral("Tokyo call on ") + c.name; };
  const auto createdTitle = [](const Case &c) { return QStringLiteral("Planning made on ") + c.name; };
  for (Case &c : cases) {
    c.series =
        world_->addDailySeries(c.provider, seriesTitle(c), QDateTime(first, QTime(c.seriesHour, 0)), 60, 7);
    c.zoned = world_->addEvent(c.provider, zonedTitle(c), QDateTime(first.addDays(1), QTime(c.zonedHour, 0)),
                               60, QStringLiteral("Asia/Tokyo"));
  }

  ZarizoCalendar *opened = nullptr;
  connectCalendarsAndOpen(opened);
  if (HasFatalFailure())
    return;
  ZarizoCalendar &calendar = *opened;
  ASSERT_EQ(calendar.view(), CalendarView::week);
  ASSERT_EQ(dayOf(calendar.visibleDates().front()), first);
  const QString machineZone = QString::fromUtf8(QTimeZone::systemTimeZoneId());
  const auto titleOf = [](WorldService provider, const Json &e) {
    return QString::fromStdString(
        e.value(provider == WorldService::google ? "summary" : "subject", std::string()));
  };
  const auto worldTitled = [&](WorldService provider, const QString &title) -> std::optional<Json> {
    for (const Json &e : world_->events(provider))
      if (titleOf(provider, e) == title)
        return std::optional<Json>(e);
    return std::nullopt;
  };

  for (const Case &c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    // 1. Made in the popup: a sweep over a free hour, the title, the
    // calendar, a guest typed and Enter, then Enter in the title.
    const int hour = 19;
    scrollTo(calendar, hour - 3);
    std::optional<QDate> free;
    for (int d = 6; d >= 0 && !free; --d)
      if (!tileAt(calendar, slotPoint(calendar, first.addDays(d), hour, 5)) &&
          !tileAt(calendar, slotPoint(calendar, first.addDays(d), hour, 55)))
        free = first.addDays(d);
    ASSERT_TRUE(free) << "no free hour in the week";
    drag(slotPoint(calendar, *free, hour, 5), slotPoint(calendar, *free, hour, 55));
    ASSERT_TRUE(waitFor([&] { return shownPopup() != nullptr; })) << describe();
    CalenderSimpleCreateWidget *popup = shownPopup();
    ASSERT_FALSE(popup->state().hasEvent());
    type(createdTitle(c));
    if (!popup->state().selectedCalendar || popup->state().selectedCalendar->name != c.calendar) {
      click(popup->findChild<QWidget *>(QStringLiteral("calendarName")));
      QWidget *choice = nullptr;
      ASSERT_TRUE(waitFor([&] {
        for (QWidget *w : QApplication::topLevelWidgets())
          for (QWidget *t : w->findChildren<QWidget *>())
            if (t->isVisible() && shownText(t) == c.calendar && !popup->isAncestorOf(t))
              choice = t;
        return choice != nullptr;
      })) << describe();
      click(choice);
      ASSERT_TRUE(waitFor([&] {
        return shownPopup() && shownPopup()->state().selectedCalendar &&
               shownPopup()->state().selectedCalendar->name == c.calendar;
      })) << describe();
      popup = shownPopup();
    }
    const QDateTime start = popup->state().startDate;
    const QDateTime end = popup->state().endDate;
    EXPECT_EQ(start.toLocalTime(), QDateTime(*free, QTime(hour, 0)));
    QWidget *guests = popup->findChild<QWidget *>(QStringLiteral("guestEditor"));
    ASSERT_NE(guests, nullptr) << describe();
    click(guests->findChild<QLineEdit *>());
    if (c.provider == WorldService::google) {
      // The address ends with a comma, as the field takes one.
      type(guest + QStringLiteral(","));
      ASSERT_TRUE(waitFor([&] {
        popup = shownPopup();
        if (!popup)
          return false;
        for (const EventAttendeeEntity &a : popup->state().attendees)
          if (a.email == guest)
            return true;
        return false;
      })) << describe();
    } else {
      // Typed to the end without one: Enter takes it with the rest.
      type(guest);
    }
    // Enter confirms from the guest field.
    key(Qt::Key_Return);
    EXPECT_TRUE(waitFor([&] { return shownPopup() == nullptr; })) << describe();
    std::optional<Json> made;
    ASSERT_TRUE(
        waitFor([&] { return (made = worldTitled(c.provider, createdTitle(c))).has_value(); }, 20000));
    EXPECT_EQ(instant((*made)["start"]), start) << made->dump();
    EXPECT_EQ(instant((*made)["end"]), end) << made->dump();
    // Graph may be told the same zone by another of its names.
    EXPECT_TRUE(
        zoneOf(c.provider, *made) == machineZone ||
        (c.provider == WorldService::microsoft && zoneNamed(zoneOf(c.provider, *made)).offsetFromUtc(start) ==
                                                      QTimeZone::systemTimeZone().offsetFromUtc(start)))
        << made->dump();
    QStringList invited;
    for (const Json &a : made->value("attendees", Json::array()))
      invited << QString::fromStdString(c.provider == WorldService::google
                                            ? a.value("email", std::string())
                                            : a["emailAddress"].value("address", std::string()));
    EXPECT_TRUE(invited.contains(guest)) << made->dump();
    screenshot(QStringLiteral("world-made-") + c.name);

    // 2. The Tokyo event's start typed anew in its popup: the same moment
    // reaches the world, in Tokyo's zone still.
    scrollTo(calendar, c.zonedHour - 2);
    std::optional<Tile> zoned;
    ASSERT_TRUE(waitFor(
        [&] { return (zoned = tileOn(calendar, zonedTitle(c), first.addDays(1))).has_value(); }, 20000))
        << describe();
    click(zoned->rect.center());
    ASSERT_TRUE(waitFor([&] { return shownPopup() && shownPopup()->state().hasEvent(); })) << describe();
    popup = shownPopup();
    click(popup->findChild<QWidget *>(QStringLiteral("startTime")));
    CalendarDesktopTimeFieldSimpleCreate *times = nullptr;
    ASSERT_TRUE(waitFor([&] {
      const QList<CalendarDesktopTimeFieldSimpleCreate *> open =
          shown<CalendarDesktopTimeFieldSimpleCreate>();
      return (times = open.isEmpty() ? nullptr : open.back()) != nullptr;
    })) << describe();
    click(times->box(TimeFieldPart::hour));
    type(QStringLiteral("%1").arg(c.zonedHour + 1, 2, 10, QLatin1Char('0')) + QStringLiteral("45"));
    key(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return shown<CalendarDesktopTimeFieldSimpleCreate>().isEmpty(); }))
        << describe();
    const QDateTime moved(first.addDays(1), QTime(c.zonedHour + 1, 45));
    ASSERT_TRUE(waitFor([&] {
      return shownPopup() && shownPopup()->state().startDate.toLocalTime() == moved;
    })) << describe();
    click(shownPopup()->titleField());
    key(Qt::Key_Return);
    EXPECT_TRUE(waitFor([&] { return shownPopup() == nullptr; })) << describe();
    EXPECT_TRUE(waitFor(
        [&] {
          const std::optional<Json> e = world_->event(c.provider, c.zoned);
          return e && instant((*e)["start"]) == moved;
        },
        20000))
        << world_->event(c.provider, c.zoned)->dump();
    const Json retimed = *world_->event(c.provider, c.zoned);
    EXPECT_EQ(instant(retimed["end"]), moved.addSecs(3600)) << retimed.dump();
    EXPECT_EQ(zoneOf(c.provider, retimed), QStringLiteral("Asia/Tokyo")) << retimed.dump();
    screenshot(QStringLiteral("world-zoned-") + c.name);

    // 3. The third day of the series two hours later, that day alone.
    const QDateTime third(first.addDays(2), QTime(c.seriesHour, 0));
    scrollTo(calendar, c.seriesHour - 1);
    dragOccurrence(calendar, seriesTitle(c), third.date(), 2, "This event only");
    if (HasFatalFailure())
      return;
    const auto exceptions = [&] {
      QList<Json> out;
      for (const Json &e : worldEventsOf(c.provider, seriesTitle(c)))
        if (QString::fromStdString(e.value(
                c.provider == WorldService::google ? "recurringEventId" : "seriesMasterId", std::string())) ==
            c.series)
          out << e;
      return out;
    };
    const auto originalStart = [&](const Json &e) {
      return c.provider == WorldService::google
                 ? instant(e["originalStartTime"])
                 : QDateTime::fromString(QString::fromStdString(e.value("originalStart", std::string())),
                                         Qt::ISODate);
    };
    EXPECT_TRUE(waitFor(
        [&] {
          const QList<Json> found = exceptions();
          return found.size() == 1 && instant(found[0]["start"]) == third.addSecs(2 * 3600);
        },
        20000));
    for (const Json &e : exceptions()) {
      EXPECT_EQ(originalStart(e), third) << e.dump();
      EXPECT_EQ(instant(e["end"]), third.addSecs(3 * 3600)) << e.dump();
    }
    const Json series = *world_->event(c.provider, c.series);
    EXPECT_EQ(instant(series["start"]), QDateTime(first, QTime(c.seriesHour, 0))) << series.dump();
    if (c.provider == WorldService::google)
      EXPECT_EQ(rruleOf(series), QStringLiteral("RRULE:FREQ=DAILY;COUNT=7")) << series.dump();
    else
      EXPECT_EQ(series["recurrence"]["range"].value("numberOfOccurrences", 0), 7) << series.dump();
    screenshot(QStringLiteral("world-one-day-") + c.name);

    // 4. The fifth day an hour later with the days after it.
    const QDateTime fifth(first.addDays(4), QTime(c.seriesHour, 0));
    dragOccurrence(calendar, seriesTitle(c), fifth.date(), 1, "This and following events");
    if (HasFatalFailure())
      return;
    const auto newSeries = [&]() -> std::optional<Json> {
      for (const Json &e : worldEventsOf(c.provider, seriesTitle(c)))
        if (QString::fromStdString(e.value("id", std::string())) != c.series &&
            (c.provider == WorldService::google ? !rruleOf(e).isEmpty()
                                                : e.value("type", std::string()) == "seriesMaster"))
          return std::optional<Json>(e);
      return std::nullopt;
    };
    EXPECT_TRUE(waitFor([&] { return newSeries().has_value(); }, 20000));
    const auto endsBeforeTheFifth = [&] {
      const Json old = *world_->event(c.provider, c.series);
      if (c.provider == WorldService::google)
        return rruleOf(old) == QStringLiteral("RRULE:FREQ=DAILY;COUNT=4");
      const Json range = old["recurrence"]["range"];
      return (range.value("type", std::string()) == "numbered" &&
              range.value("numberOfOccurrences", 0) == 4) ||
             (range.value("type", std::string()) == "endDate" &&
              range.value("endDate", std::string()) ==
                  fifth.date().addDays(-1).toString(Qt::ISODate).toStdString());
    };
    EXPECT_TRUE(waitFor(endsBeforeTheFifth, 20000)) << world_->event(c.provider, c.series)->dump();
    if (const std::optional<Json> later = newSeries()) {
      EXPECT_EQ(instant((*later)["start"]), fifth.addSecs(3600)) << later->dump();
      EXPECT_EQ(instant((*later)["end"]), fifth.addSecs(2 * 3600)) << later->dump();
      if (c.provider == WorldService::google)
        EXPECT_TRUE(rruleOf(*later).startsWith(QStringLiteral("RRULE:FREQ=DAILY"))) << later->dump();
      else {
        EXPECT_EQ((*later)["recurrence"]["pattern"].value("type", std::string()), "daily") << later->dump();
        EXPECT_EQ((*later)["recurrence"]["range"].value("startDate", std::string()),
                  fifth.date().toString(Qt::ISODate).toStdString())
            << later->dump();
      }
    }
    // The day moved alone before it is still moved, and only it.
    EXPECT_EQ(exceptions().size(), 1);
    screenshot(QStringLiteral("world-split-") + c.name);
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

  ZarizoCalendar *opened = nullptr;
  connectCalendarsAndOpen(opened);
  if (HasFatalFailure())
    return;
  ZarizoCalendar &calendar = *opened;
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

// A new mail written after Ctrl+N and a reply to a conversation of the
// inbox, from each account, reach the world as they were written: the
// recipients, the subject, both lines of the body and, for a Gmail reply,
// the mail it answers and the conversation's references.
TEST_F(WorldChangesJourney, ANewMailAndAReplyFromEachAccountReachTheWorldAsWritten) {
  signInAndConnect({QStringLiteral("connect_gmail"), QStringLiteral("connect_outlook_mail")});
  if (HasFatalFailure())
    return;
  openTab(TabType::mail);
  ASSERT_TRUE(waitFor([&] { return mailList() && !mailList()->rows().isEmpty(); }, 30000)) << describe();
  const QString gmail = QString::fromLatin1(LocalWorld::gmailAddress);
  const QString outlook = QString::fromLatin1(LocalWorld::outlookAddress);
  // The thread's bodies lay themselves out before the buttons below them
  // hold still; the newest mail's Reply is scrolled to, as a person
  // scrolls down to it.
  const auto replyButton = [&]() -> QWidget * {
    QWidget *last = nullptr;
    for (QWidget *b : window_->findChildren<QWidget *>(QStringLiteral("mail_detail_screen_Reply")))
      if (b->isVisibleTo(window_.get()))
        last = b;
    for (QWidget *at = last; at && !seen(last); at = at->parentWidget())
      if (auto *area = qobject_cast<QScrollArea *>(at)) {
        area->ensureWidgetVisible(last);
        break;
      }
    return seen(last) ? last : nullptr;
  };

  for (const QString &account : {gmail, outlook}) {
    SCOPED_TRACE(account.toStdString());
    const bool google = account == gmail;
    // ---- a new mail ----
    ASSERT_TRUE(waitFor([&] { return !showsText(QStringLiteral("Undo")); }, 20000)) << describe();
    key(Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return compose() != nullptr; })) << describe();
    if (!google) {
      // The sender is the first account until another is picked.
      click(byName(QStringLiteral("composeFrom")));
      QWidget *choice = nullptr;
      ASSERT_TRUE(waitFor([&] { return (choice = byText(account)) != nullptr; })) << describe();
      click(choice);
      ASSERT_TRUE(waitFor([&] {
        return compose() &&
               shownText(compose()->findChild<QLabel *>(QStringLiteral("composeFromText"))).contains(account);
      })) << describe();
      click(compose()->recipientField(ComposeFocus::to)->textField());
    }
    ASSERT_TRUE(waitFor([&] {
      return focused() == compose()->recipientField(ComposeFocus::to)->textField();
    })) << describe();
    const QString subject =
        google ? QStringLiteral("Boat trip on Sunday") : QStringLiteral("Tickets for the fair");
    const QString first =
        google ? QStringLiteral("The boat leaves at nine.") : QStringLiteral("Two tickets are mine.");
    const QString second =
        google ? QStringLiteral("Bring a warm coat.") : QStringLiteral("The rest go to Lea.");
    type(QStringLiteral("ann@example.org,"));
    key(Qt::Key_Tab);
    type(subject);
    key(Qt::Key_Tab);
    typeBody(first, second);
    if (HasFatalFailure())
      return;
    key(Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return compose() == nullptr; })) << describe();
    EXPECT_TRUE(waitFor([&] { return showsText(QString::fromLatin1(MailAction::sentToast)); })) << describe();
    const auto follows = [](const QStringList &lines, const QString &a, const QString &b) {
      const qsizetype at = lines.indexOf(a);
      return at >= 0 && lines.value(at + 1) == b;
    };
    if (google) {
      std::optional<MimeMessage> sent;
      ASSERT_TRUE(waitFor([&] { return (sent = gmailSent(subject)).has_value(); }, 30000));
      EXPECT_EQ(addressesOf(sent->to()), QStringList{QStringLiteral("ann@example.org")});
      EXPECT_EQ(addressesOf(sent->from()), QStringList{account});
      EXPECT_TRUE(sent->cc().isEmpty() && sent->bcc().isEmpty());
      EXPECT_TRUE(follows(linesOf(sent->htmlText().value_or(QString())), first, second))
          << linesOf(sent->htmlText().value_or(QString())).join(u'|').toStdString();
      EXPECT_FALSE(sent->header(QStringLiteral("In-Reply-To")).has_value());
    } else {
      std::optional<Json> sent;
      ASSERT_TRUE(waitFor([&] { return (sent = outlookSent(subject)).has_value(); }, 30000));
      EXPECT_EQ(addressesOf((*sent)["toRecipients"]), QStringList{QStringLiteral("ann@example.org")});
      EXPECT_FALSE(sent->value("isDraft", true));
      const QString html = QString::fromStdString((*sent)["body"].value("content", std::string()));
      EXPECT_TRUE(follows(linesOf(html), first, second)) << linesOf(html).join(u'|').toStdString();
    }
    screenshot(QStringLiteral("world-sent-") + account);

    // ---- a reply to a conversation of the account's inbox ----
    ASSERT_TRUE(waitFor([&] { return !showsText(QStringLiteral("Undo")); }, 20000)) << describe();
    openFolder(account, QStringLiteral("INBOX"));
    if (HasFatalFailure())
      return;
    std::optional<MailEntity> row;
    ASSERT_TRUE(waitFor(
        [&] {
          MailListScreen *list = mailList();
          for (const MailEntity &m : list ? list->rows() : QList<MailEntity>())
            if (m.hostEmail() == account && mailRowOf(m.id().value_or(QString())) &&
                inWorldInbox(account, m.id().value_or(QString())) && mailThreadCount(m) >= (google ? 2 : 1)) {
              row = m;
              return true;
            }
          return false;
        },
        20000))
        << describe();
    click(mailRowOf(row->id().value_or(QString())));
    QWidget *reply = nullptr;
    ASSERT_TRUE(waitFor([&] { return (reply = replyButton()) != nullptr; }, 20000)) << describe();
    settle(1500);
    answerTutorialCard();
    if (HasFatalFailure())
      return;
    ASSERT_TRUE((reply = replyButton()) != nullptr) << describe();
    click(reply);
    ASSERT_TRUE(waitFor([&] { return compose() != nullptr; })) << describe();
    const QString replySubject = compose()->subject();
    const QString thanks = QStringLiteral("Thanks, that works for me.");
    const QString signOff = QStringLiteral("See you then.");
    typeBody(thanks, signOff);
    if (HasFatalFailure())
      return;
    key(Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return compose() == nullptr; })) << describe();
    if (google) {
      // The conversation's newest mail is the one answered.
      Json answered;
      for (const Json &m : world_->gmail().gmail[account].messages)
        if (QString::fromStdString(m.value("threadId", std::string())) ==
                row->threadId().value_or(QString()) &&
            !m.contains("raw"))
          answered = m;
      ASSERT_FALSE(answered.is_null());
      std::optional<MimeMessage> sent;
      ASSERT_TRUE(waitFor([&] { return (sent = gmailSent(replySubject)).has_value(); }, 30000))
          << replySubject.toStdString();
      const QString base =
          headerOf(answered, "Subject").remove(QRegularExpression(QStringLiteral("^(Re: )+")));
      EXPECT_EQ(replySubject, QStringLiteral("Re: ") + base);
      EXPECT_EQ(addressesOf(sent->to()), addressesOf(mime::parseAddressList(headerOf(answered, "From"))));
      const QString answeredId = headerOf(answered, "Message-ID");
      EXPECT_EQ(sent->header(QStringLiteral("In-Reply-To")).value_or(QString()).trimmed(), answeredId);
      const QString earlier = headerOf(answered, "References");
      EXPECT_EQ(sent->header(QStringLiteral("References")).value_or(QString()).simplified(),
                (earlier.isEmpty() ? answeredId : earlier + u' ' + answeredId).simplified());
      EXPECT_TRUE(follows(linesOf(sent->htmlText().value_or(QString())), thanks, signOff))
          << linesOf(sent->htmlText().value_or(QString())).join(u'|').toStdString();
      // Gmail keeps it in the conversation it answers.
      for (const Json &m : world_->gmail().gmail[account].messages)
        if (m.contains("raw") && headerOf(m, "Subject") == replySubject) {
          EXPECT_EQ(QString::fromStdString(m.value("threadId", std::string())),
                    row->threadId().value_or(QString()));
        }
    } else {
      FakeGraphAccount &box = world_->graph().graph[account];
      Json answered;
      for (const Json &m : box.messages)
        if (QString::fromStdString(m.value("conversationId", std::string())) ==
                row->threadId().value_or(QString()) &&
            m.value("parentFolderId", std::string()) !=
                box.folders.value(QStringLiteral("sentitems")).value("id", std::string()))
          answered = m;
      ASSERT_FALSE(answered.is_null());
      std::optional<Json> sent;
      ASSERT_TRUE(waitFor([&] { return (sent = outlookSent(replySubject)).has_value(); }, 30000))
          << replySubject.toStdString();
      EXPECT_TRUE(replySubject.endsWith(QString::fromStdString(answered.value("subject", std::string()))
                                            .remove(QRegularExpression(QStringLiteral("^(RE: |Re: )+")))))
          << replySubject.toStdString();
      EXPECT_EQ(addressesOf((*sent)["toRecipients"]),
                QStringList{QString::fromStdString(
                    answered["from"]["emailAddress"].value("address", std::string()))});
      const QString html = QString::fromStdString((*sent)["body"].value("content", std::string()));
      EXPECT_TRUE(follows(linesOf(html), thanks, signOff)) << linesOf(html).join(u'|').toStdString();
      // Outlook keeps it in the conversation it answers, and the headers
      // Graph wrote on it thread it for the recipient's client too.
      EXPECT_EQ(sent->value("conversationId", std::string()),
                answered.value("conversationId", std::string()));
      QString inReplyTo;
      for (const Json &header : sent->value("internetMessageHeaders", Json::array()))
        if (header.value("name", std::string()) == "In-Reply-To")
          inReplyTo = QString::fromStdString(header.value("value", std::string()));
      EXPECT_EQ(inReplyTo, QString::fromStdString(answered.value("internetMessageId", std::string())));
      EXPECT_FALSE(inReplyTo.isEmpty());
    }
    screenshot(QStringLiteral("world-replied-") + account);
    key(Qt::Key_Escape);
  }

  // ---- an Outlook reply sent while the world refuses every POST ----
  // The failure is told once the undo window has passed, its Retry gives
  // the words back, and nothing reached the world until the fault went.
  SCOPED_TRACE("a reply the world refuses");
  ASSERT_TRUE(waitFor([&] { return !showsText(QStringLiteral("Undo")); }, 20000)) << describe();
  openFolder(outlook, QStringLiteral("INBOX"));
  if (HasFatalFailure())
    return;
  QString answered;
  ASSERT_TRUE(
      waitFor([&] { return !(answered = inboxRowOf(outlook, {}).value_or(QString())).isEmpty(); }, 20000))
      << describe();
  click(mailRowOf(answered));
  ASSERT_TRUE(waitFor([&] { return replyButton() != nullptr; }, 20000)) << describe();
  settle(1500);
  click(replyButton());
  ASSERT_TRUE(waitFor([&] { return compose() != nullptr; })) << describe();
  const QString refusedSubject = compose()->subject();
  QStringList recipients;
  for (const MailUserEntity &u : compose()->to())
    recipients << u.address;
  ASSERT_FALSE(recipients.isEmpty());
  const QString kept = QStringLiteral("Keep these words safe.");
  const QString keptToo = QStringLiteral("They were refused once.");
  typeBody(kept, keptToo);
  if (HasFatalFailure())
    return;
  // The world's Outlook Sent Items holding the words.
  const auto sentWithWords = [&] {
    FakeGraphAccount &box = world_->graph().graph[outlook];
    const std::string sent = box.folders.value(QStringLiteral("sentitems")).value("id", std::string());
    int n = 0;
    for (const Json &m : box.messages)
      n += m.value("parentFolderId", std::string()) == sent &&
           QString::fromStdString(m["body"].value("content", std::string())).contains(keptToo);
    return n;
  };
  const auto posts = [&] {
    std::size_t n = 0;
    for (const FakeRequest &r : world_->microsoft().requests())
      n += r.method == "POST";
    return n;
  };
  WorldFault refusing;
  refusing.status = 500;
  refusing.methods = {"POST"};
  world_->setFault(WorldService::microsoft, refusing);
  const std::size_t postsBefore = posts();
  key(Qt::Key_Return, Qt::ControlModifier);
  ASSERT_TRUE(waitFor([&] { return compose() == nullptr; })) << describe();
  EXPECT_TRUE(waitFor([&] { return showsText(QString::fromLatin1(MailAction::sentToast)); })) << describe();
  const auto toastButton = [&](const QString &text) -> QAbstractButton * {
    for (QAbstractButton *b : window_->findChildren<QAbstractButton *>())
      if (b->isVisible() && b->text() == text && window_->rect().contains(centreOf(b)))
        return b;
    return nullptr;
  };
  QAbstractButton *retry = nullptr;
  ASSERT_TRUE(waitFor(
      [&] { return (retry = toastButton(QString::fromLatin1(MailAction::retrySendButton))) != nullptr; },
      30000))
      << describe();
  EXPECT_TRUE(showsText(QString::fromLatin1(MailAction::sendFailedToast))) << describe();
  EXPECT_GT(posts(), postsBefore);
  // In the error colours.
  const QColor failing(QStringLiteral("#d32f2f"));
  const QImage face = retry->grab().toImage();
  int red = 0;
  for (int x = 0; x < face.width(); ++x)
    red += face.pixelColor(x, face.height() / 2) == failing;
  EXPECT_GT(red, face.width() / 4) << describe();
  screenshot(QStringLiteral("world-reply-refused"));
  click(retry);
  ASSERT_TRUE(waitFor([&] { return compose() != nullptr; })) << describe();
  EXPECT_TRUE(waitFor([&] {
    return compose()->editorHtml().value_or(compose()->initialHtml()).contains(keptToo);
  })) << compose()->editorHtml().value_or(compose()->initialHtml()).toStdString();
  QStringList reopened;
  for (const MailUserEntity &u : compose()->to())
    reopened << u.address;
  EXPECT_EQ(reopened, recipients);
  EXPECT_EQ(compose()->subject(), refusedSubject);
  EXPECT_EQ(sentWithWords(), 0);

  // Sent again once the world answers: it goes out once.
  world_->clearFaults();
  ASSERT_TRUE(bodyTakesKeys() || compose() != nullptr) << describe();
  key(Qt::Key_Return, Qt::ControlModifier);
  ASSERT_TRUE(waitFor([&] { return compose() == nullptr; })) << describe();
  EXPECT_TRUE(waitFor([&] { return sentWithWords() >= 1; }, 30000)) << describe();
  ASSERT_TRUE(waitFor([&] { return !showsText(QStringLiteral("Undo")); }, 20000)) << describe();
  settle(1500);
  EXPECT_EQ(sentWithWords(), 1);
  EXPECT_FALSE(showsText(QString::fromLatin1(MailAction::sendFailedToast)));
  screenshot(QStringLiteral("world-reply-retried"));
}

// A Gmail mail kept under a user label and an Outlook mail of the inbox,
// each moved to the trash and taken back with the toast's Undo: after each
// step the world holds exactly the labels (the folder) it should.
TEST_F(WorldChangesJourney, AMailTrashedAndUndoneHasExactlyItsLabelsInTheWorld) {
  signInAndConnect({QStringLiteral("connect_gmail"), QStringLiteral("connect_outlook_mail")});
  if (HasFatalFailure())
    return;
  openTab(TabType::mail);
  const QString gmail = QString::fromLatin1(LocalWorld::gmailAddress);
  const QString outlook = QString::fromLatin1(LocalWorld::outlookAddress);
  // A thread of one user label alone, of a label a person finds at the top
  // level of the account's folders.
  QString label;
  for (const Json &m : world_->gmail().gmail[gmail].messages)
    for (const Json &l : m["labelIds"])
      if (const QString id = QString::fromStdString(l.get<std::string>());
          label.isEmpty() && (id == QLatin1String("Label_1") || id == QLatin1String("Label_2") ||
                              id == QLatin1String("Label_3")))
        label = id;
  ASSERT_FALSE(label.isEmpty());

  struct Case {
    QString account, folder;
  } cases[] = {{gmail, label}, {outlook, QStringLiteral("INBOX")}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.account.toStdString());
    openFolder(c.account, c.folder);
    if (HasFatalFailure())
      return;
    std::optional<QString> id;
    ASSERT_TRUE(waitFor(
        [&] {
          MailListScreen *list = mailList();
          for (const MailEntity &m : list ? list->rows() : QList<MailEntity>())
            if (m.hostEmail() == c.account && mailRowOf(m.id().value_or(QString())) &&
                (c.account == gmail ? gmailLabels(*m.id()).contains(c.folder)
                                    : inWorldInbox(c.account, *m.id()))) {
              id = m.id();
              return true;
            }
          return false;
        },
        30000))
        << describe();
    const QStringList before = gmailLabels(*id);
    ASSERT_TRUE(waitFor([&] { return !showsText(QStringLiteral("Undo")); }, 20000)) << describe();
    click(mailRowOf(*id));
    ASSERT_TRUE(waitFor([&] { return selectedMail() == *id; })) << describe();
    settle(1500);
    answerTutorialCard();
    if (HasFatalFailure())
      return;
    ASSERT_TRUE(waitFor([&] { return selectedMail() == *id; })) << describe();
    key(Qt::Key_NumberSign, Qt::ShiftModifier);
    EXPECT_TRUE(waitFor([&] { return showsText(QString::fromLatin1(MailAction::trashToast)); }, 15000))
        << describe();
    EXPECT_TRUE(waitFor([&] { return placeOf(*id) == -1; })) << describe();
    if (c.account == gmail) {
      QStringList trashed = before;
      trashed << QStringLiteral("TRASH");
      trashed.sort();
      EXPECT_TRUE(waitFor([&] { return gmailLabels(*id) == trashed; }, 20000))
          << gmailLabels(*id).join(u',').toStdString();
    } else {
      EXPECT_TRUE(waitFor([&] { return outlookFolder(*id) == QLatin1String("deleteditems"); }, 20000))
          << outlookFolder(*id).toStdString();
    }
    screenshot(QStringLiteral("world-trashed-") + c.account);

    QWidget *undo = byText(QStringLiteral("Undo"));
    ASSERT_NE(undo, nullptr) << describe();
    click(undo);
    EXPECT_TRUE(waitFor([&] { return mailRowOf(*id) != nullptr; }, 20000)) << describe();
    if (c.account == gmail)
      EXPECT_TRUE(waitFor([&] { return gmailLabels(*id) == before; }, 20000))
          << gmailLabels(*id).join(u',').toStdString() << " not " << before.join(u',').toStdString() << "\n"
          << world_->gmail().calls.mid(world_->gmail().calls.size() - 6).join(u'\n').toStdString();
    else
      EXPECT_TRUE(waitFor([&] { return outlookFolder(*id) == QLatin1String("inbox"); }, 20000))
          << outlookFolder(*id).toStdString();
    screenshot(QStringLiteral("world-trash-undone-") + c.account);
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

  // The connection is cut part-way through Gmail's answers while the inbox
  // loads again: the page shown stays whole, the device keeps the page it
  // had, and once the fault is lifted the next load brings what came
  // meanwhile.
  const auto shownIds = [&] {
    QStringList ids;
    if (MailListScreen *list = mailList())
      for (const MailEntity &m : list->rows())
        ids << m.id().value_or(QString());
    return ids;
  };
  DbMailDatasource device([]() -> LocalDb & { return appLocalDb(); });
  const auto cachedIds = [&] {
    MailListQuery inbox;
    inbox.labelId = QStringLiteral("INBOX");
    const Result<MailPageMap> read = awaitTask(device.fetchMailLists(inbox));
    QStringList ids;
    if (!read.isRight())
      return QStringList{QStringLiteral("(unreadable)")};
    for (const MailFetchResultEntity &page : read.value())
      for (const MailEntity &m : page.messages)
        ids << m.id().value_or(QString());
    return ids;
  };
  const auto openLabel = [&](const QString &label) {
    ASSERT_TRUE(waitFor([&] { return sideTile(label) != nullptr; }, 10000)) << describe();
    click(sideTile(label));
    ASSERT_TRUE(waitFor([&] { return MailListController::label() == label; })) << describe();
  };
  ASSERT_TRUE(waitFor([&] { return cachedIds().contains(shownIds().value(0)); }, 10000));
  const QStringList before = shownIds();
  const QStringList keptBefore = cachedIds();
  openLabel(QStringLiteral("SENT"));
  if (HasFatalFailure())
    return;
  settle(500);
  WorldFault cut;
  cut.cutBodyAt = 64;
  world_->setFault(WorldService::google, cut);
  const std::size_t asked = world_->google().requests().size();
  const QString late = world_->deliverMail();
  openLabel(QStringLiteral("INBOX"));
  if (HasFatalFailure())
    return;
  ASSERT_TRUE(waitFor([&] { return world_->google().requests().size() > asked; }, 20000));
  // The cut answers are all given out, whatever the app retries.
  settle(3000);
  EXPECT_TRUE(waitFor([&] { return shownIds() == before; }, 10000))
      << shownIds().join(u',').toStdString() << "\nnot " << before.join(u',').toStdString() << describe();
  EXPECT_TRUE(listed(subject)) << describe();
  EXPECT_FALSE(listed(late));
  EXPECT_EQ(cachedIds(), keptBefore);
  screenshot(QStringLiteral("world-mail-cut"));

  world_->clearFaults();
  openLabel(QStringLiteral("SENT"));
  if (HasFatalFailure())
    return;
  openLabel(QStringLiteral("INBOX"));
  if (HasFatalFailure())
    return;
  EXPECT_TRUE(waitFor([&] { return listed(late) && listed(subject); }, 30000))
      << late.toStdString() << describe();
  EXPECT_TRUE(waitFor([&] { return cachedIds().contains(shownIds().value(0)); }, 10000));
  screenshot(QStringLiteral("world-mail-after-cut"));
}

// A later day of a Google series with guests, given a description in its
// popup for that day only, opens again as the series' days open: the user
// listed once as the organizer, and every guest with the × its organizer
// removes it with.
TEST_F(WorldChangesJourney, AGoogleDayEditedAloneKeepsItsGuestsRemovableByTheirOrganizer) {
  const QDate today = QDateTime::fromMSecsSinceEpoch(Clock::instance().nowMs()).toLocalTime().date();
  const QString title = QStringLiteral("Daily sync with guests");
  const QStringList guests{QStringLiteral("ada.guest@example.test"),
                           QStringLiteral("ben.guest@example.test")};
  const QString series =
      world_->addDailySeries(WorldService::google, title, QDateTime(today, QTime(7, 0)), 60, 7, guests);
  ZarizoCalendar *opened = nullptr;
  connectCalendarsAndOpen(opened);
  if (HasFatalFailure())
    return;
  ZarizoCalendar &calendar = *opened;
  const QDate third = today.addDays(2);
  // The open popup's guests as their chips read, each marked when it has
  // its ×.
  const auto chips = [&] {
    QStringList out;
    CalenderSimpleCreateWidget *popup = shownPopup();
    if (ChipInputField *editor = popup ? popup->guestEditor() : nullptr)
      for (QWidget *tag : editor->tags())
        if (auto *chip = dynamic_cast<GuestChip *>(tag); chip && seen(chip))
          out << chip->text() + (chip->isRemovable() ? QStringLiteral(" ×") : QString());
    return out;
  };
  const QStringList removable{QString::fromLatin1(LocalWorld::gmailAddress) +
                                  QStringLiteral(" (Organizer) ×"),
                              guests[0] + QStringLiteral(" ×"), guests[1] + QStringLiteral(" ×")};
  const auto openThird = [&] {
    scrollTo(calendar, 5);
    std::optional<Tile> tile;
    ASSERT_TRUE(waitFor([&] { return (tile = tileOn(calendar, title, third)).has_value(); }, 20000))
        << describe();
    click(tile->rect.center());
    ASSERT_TRUE(waitFor([&] { return shownPopup() && shownPopup()->state().hasEvent(); })) << describe();
  };

  openThird();
  if (HasFatalFailure())
    return;
  EXPECT_TRUE(waitFor([&] { return chips() == removable; })) << chips().join(u'|').toStdString();
  click(shownPopup()->descriptionField());
  type(QStringLiteral("Bring the numbers"));
  key(Qt::Key_Return);
  QWidget *choice = nullptr;
  ASSERT_TRUE(waitFor([&] { return (choice = byText(QStringLiteral("This event only"))) != nullptr; }))
      << describe();
  click(choice);
  click(byText(QStringLiteral("OK")));
  ASSERT_TRUE(waitFor([&] { return !showsText(QStringLiteral("Edit recurring event")); })) << describe();
  // That day alone is written, an exception of the series.
  ASSERT_TRUE(waitFor(
      [&] {
        for (const Json &e : worldEventsOf(WorldService::google, title))
          if (e.value("recurringEventId", std::string()) == series.toStdString() &&
              e.value("description", std::string()) == "Bring the numbers")
            return true;
        return false;
      },
      20000));

  openThird();
  if (HasFatalFailure())
    return;
  EXPECT_EQ(shownPopup()->descriptionField()->toPlainText(), QStringLiteral("Bring the numbers"));
  EXPECT_TRUE(waitFor([&] { return chips() == removable; })) << chips().join(u'|').toStdString();
  screenshot(QStringLiteral("world-day-alone-guests"));
  key(Qt::Key_Escape);
  EXPECT_TRUE(waitFor([&] { return shownPopup() == nullptr; })) << describe();
}

// An event dragged out on the Calendar tab is on the Home calendar too, in the
// same week: at once, and after a restart from the cache before the world
// answers again.
TEST_F(WorldChangesJourney, AnEventMadeOnTheCalendarTabShowsOnHomeAtOnceAndAfterARestart) {
  const QDate today = QDateTime::fromMSecsSinceEpoch(Clock::instance().nowMs()).toLocalTime().date();
  signInAndConnect({QStringLiteral("connect_gmail"), QStringLiteral("connect_google_calendar")});
  if (HasFatalFailure())
    return;
  openTab(TabType::calendar);
  CalendarScreen *screen = nullptr;
  ASSERT_TRUE(waitFor([&] { return (screen = window_->findChild<CalendarScreen *>()) != nullptr; }))
      << describe();
  ZarizoCalendar &calendar = screen->calendar();
  ASSERT_EQ(dayOf(calendar.visibleDates().front()), today);
  // The world's events are drawn before the sweep looks for a free hour.
  ASSERT_TRUE(waitFor([&] { return !readTab(TabType::calendar).isEmpty(); }, 20000)) << describe();

  const QString title = QStringLiteral("Made on the Calendar tab");
  const int hour = 20;
  scrollTo(calendar, hour - 3);
  std::optional<QDate> free;
  for (int d = 6; d >= 0 && !free; --d)
    if (!tileAt(calendar, slotPoint(calendar, today.addDays(d), hour, 5)) &&
        !tileAt(calendar, slotPoint(calendar, today.addDays(d), hour, 55)))
      free = today.addDays(d);
  ASSERT_TRUE(free) << "no free hour in the week";
  drag(slotPoint(calendar, *free, hour, 5), slotPoint(calendar, *free, hour, 55));
  ASSERT_TRUE(waitFor([&] { return shownPopup() != nullptr; })) << describe();
  type(title);
  key(Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return shownPopup() == nullptr; })) << describe();
  ASSERT_TRUE(waitFor(
      [&] {
        for (const Json &e : world_->events(WorldService::google))
          if (QString::fromStdString(e.value("summary", std::string())) == title)
            return true;
        return false;
      },
      20000));
  ASSERT_TRUE(waitFor([&] { return readTab(TabType::calendar).contains(title); })) << describe();
  // From here the world answers nothing: what Home shows comes from the
  // change itself and, after the restart, from the cache.
  WorldFault silent;
  silent.status = 503;
  world_->setFault(WorldService::google, silent);

  openTab(TabType::home);
  ASSERT_TRUE(waitFor([&] { return !shown<TaskCalendarScreen>().isEmpty(); })) << describe();
  EXPECT_TRUE(waitFor([&] { return readTab(TabType::home).contains(title); }, 20000))
      << readTab(TabType::home).join(u'\n').toStdString() << "\n"
      << describe();
  screenshot(QStringLiteral("calendar-tab-event-on-home"));

  // Started again with the world still not answering: Home draws it from
  // the cache.
  quitAndStartAgain();
  if (HasFatalFailure())
    return;
  EXPECT_TRUE(waitFor([&] { return readTab(TabType::home).contains(title); }, 20000))
      << readTab(TabType::home).join(u'\n').toStdString() << "\n"
      << describe();
  screenshot(QStringLiteral("calendar-tab-event-on-home-restarted"));
  world_->clearFaults();
  // And once the world answers again, after Home's own Refresh.
  key(Qt::Key_R, Qt::ControlModifier);
  settle(500);
  EXPECT_TRUE(waitFor([&] { return readTab(TabType::home).contains(title); }, 20000))
      << readTab(TabType::home).join(u'\n').toStdString();
}

// Opened, an unread Gmail thread reads as read: its row loses the unread
// mark, the thread's bar offers to mark it unread, the Unread count falls
// once by the thread's unread messages, the world takes every one of them
// as read, and a refresh from the title bar shows the same.
TEST_F(WorldChangesJourney, AnOpenedUnreadThreadReadsAsReadOnItsRowItsBarTheCountAndAfterARefresh) {
  const QString gmail = QString::fromLatin1(LocalWorld::gmailAddress);
  // The newest inbox conversation of several mails has none of them read,
  // nor has the newest other one.
  {
    QList<Json> &messages = world_->gmail().gmail[gmail].messages;
    QHash<QString, qint64> latest;
    QHash<QString, int> size;
    for (const Json &m : messages) {
      const QString thread = QString::fromStdString(m.value("threadId", std::string()));
      bool inbox = false;
      for (const Json &label : m["labelIds"])
        inbox = inbox || label.get<std::string>() == "INBOX";
      if (!inbox)
        continue;
      latest[thread] =
          std::max(latest.value(thread), QString::fromStdString(m.value("internalDate", "0")).toLongLong());
      ++size[thread];
    }
    QString newest;
    for (auto it = latest.cbegin(); it != latest.cend(); ++it)
      if (size.value(it.key()) > 1 && (newest.isEmpty() || it.value() > latest.value(newest)))
        newest = it.key();
    ASSERT_FALSE(newest.isEmpty());
    QString other;
    for (auto it = latest.cbegin(); it != latest.cend(); ++it)
      if (it.key() != newest && (other.isEmpty() || it.value() > latest.value(other)))
        other = it.key();
    for (Json &m : messages)
      if (const QString thread = QString::fromStdString(m.value("threadId", std::string()));
          thread == newest || thread == other) {
        bool unread = false;
        for (const Json &label : m["labelIds"])
          unread = unread || label.get<std::string>() == "UNREAD";
        if (!unread)
          m["labelIds"].push_back("UNREAD");
      }
  }
  signInAndConnect({QStringLiteral("connect_gmail")});
  if (HasFatalFailure())
    return;
  openTab(TabType::mail);
  ASSERT_TRUE(waitFor([&] { return mailList() && !mailList()->rows().isEmpty(); }, 30000)) << describe();
  const auto worldUnreadOf = [&](const QString &threadId) {
    int n = 0;
    for (const Json &m : world_->gmail().gmail[gmail].messages)
      if (QString::fromStdString(m.value("threadId", std::string())) == threadId)
        for (const Json &label : m["labelIds"])
          n += label.get<std::string>() == "UNREAD" ? 1 : 0;
    return n;
  };
  // What the side bar's Unread entry counts.
  const auto unreadCount = [&]() -> std::optional<int> {
    auto *side = window_->findChild<SidePane *>(QStringLiteral("MailSideBar"));
    if (!side)
      return std::nullopt;
    for (const SidePaneItem &item : SidePane::expandAll(side->options().items))
      if (item.route == QLatin1String("UNREAD"))
        return item.badgeCount;
    return std::nullopt;
  };
  const auto rowMarks = [&](const QString &id) {
    QWidget *row = mailRowOf(id);
    QAccessibleInterface *face = row ? QAccessible::queryAccessibleInterface(row) : nullptr;
    return face ? face->text(QAccessible::Description) : QStringLiteral("(no row)");
  };
  const auto offersToMarkRead = [&]() -> std::optional<bool> {
    if (byName(QStringLiteral("mail_detail_screen_read_true")))
      return true;
    if (byName(QStringLiteral("mail_detail_screen_read_false")))
      return false;
    return std::nullopt;
  };

  // A shown thread of several messages, more than one of them unread.
  std::optional<MailEntity> thread;
  ASSERT_TRUE(waitFor(
      [&] {
        for (const MailEntity &m : mailList()->rows())
          if (m.hostEmail() == gmail && m.threadId() && mailRowOf(m.id().value_or(QString())) &&
              worldUnreadOf(*m.threadId()) > 1) {
            thread = m;
            return true;
          }
        return false;
      },
      30000))
      << describe();
  const QString id = *thread->id();
  const int unreadInThread = worldUnreadOf(*thread->threadId());
  ASSERT_TRUE(waitFor([&] { return unreadCount().value_or(0) > unreadInThread; }, 20000))
      << unreadCount().value_or(-1) << " of " << unreadInThread << describe();
  const int before = *unreadCount();
  ASSERT_TRUE(rowMarks(id).contains(QStringLiteral("Unread"))) << rowMarks(id).toStdString();
  screenshot(QStringLiteral("opened-thread-before"));

  click(mailRowOf(id));
  ASSERT_TRUE(waitFor([&] { return selectedMail() == id; })) << describe();
  answerTutorialCard();
  const auto showsRead = [&] {
    return !rowMarks(id).contains(QStringLiteral("Unread")) && offersToMarkRead() == false &&
           unreadCount() == before - unreadInThread;
  };
  EXPECT_TRUE(waitFor(showsRead, 15000)) << "row " << rowMarks(id).toStdString() << ", offers Mark as read "
                                         << (offersToMarkRead() ? *offersToMarkRead() : -1) << ", unread "
                                         << unreadCount().value_or(-1) << " of " << before << describe();
  EXPECT_TRUE(waitFor([&] { return worldUnreadOf(*thread->threadId()) == 0; }, 15000));
  // The thread's answer came long since: the count fell once and holds.
  settle(1500);
  EXPECT_TRUE(showsRead()) << rowMarks(id).toStdString() << " " << unreadCount().value_or(-1);
  screenshot(QStringLiteral("opened-thread-read"));

  click(byName(QStringLiteral("desktopResetButton")));
  settle(2000);
  EXPECT_TRUE(waitFor([&] { return showsRead() && mailRowOf(id); }, 20000))
      << "row " << rowMarks(id).toStdString() << ", offers Mark as read "
      << (offersToMarkRead() ? *offersToMarkRead() : -1) << ", unread " << unreadCount().value_or(-1)
      << " of " << before << describe();
  screenshot(QStringLiteral("opened-thread-refreshed"));
}

} // namespace
} // namespace zarizo::test
