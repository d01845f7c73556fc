/*
 * Builds the filter pages where a user picks which mails and chat messages notify the device or
 * reach the inbox. Two page classes do the drawing and leave the stored filter to a binding, a set
 * of functions that read the current choice, write a new one and listen for changes. Notification
 * bindings work on the device's preference record, inbox bindings on the user record, and the
 * small screen classes just pair a page with one of them. A tap writes through the binding; the
 * change comes back through the listener, which redraws the page a turn later. The open label
 * picker also redraws itself after a tap.
 */
#include "shell/settings/account_filter_pages.h"

#include "components/controls/button/zarizo_button.h"
#include "components/controls/control_icon/control_icon.h"
#include "components/controls/master_detail/detail_page.h"
#include "components/controls/overlay_host/overlay_layer.h"
#include "config/core/providers.h"
#include "config/theme/theme_context.h"
#include "features/auth/application/auth_controller.h"
#include "features/common/analytics/log_event.h"
#include "features/common/controls/zarizo_app_bar.h"
#include "features/common/utils/popup_dialog.h"
#include "features/mail/domain/mail_label_entity.h"
#include "platform/async/clock.h"
#include "shell/settings/notification_pref_model.h"
#include "shell/settings/settings_access.h"
#include "shell/settings/settings_feature_access.h"
#include "shell/settings/user_pref_rows.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zarizo {

namespace {

// The frame of a filter page: the close button, the title, the divider.
QWidget *filterFrame(const QString &title, QWidget *content, QWidget *owner) {
  ZarizoAppBarButton close;
  close.key = QStringLiteral("filterClose");
  close.icon = ControlIcon::close();
  // The tap handler outlives no guarantee about the page, so it holds a guarded pointer: once the
  // owner is destroyed the pointer reads null and a late tap does nothing.
  QPointer<QWidget> self(owner);
  close.onTap = [self] {
    if (self)
      OverlayRoute::maybePopOf(self);
  };
  DetailPageOptions o;
  o.title = title;
  o.hideBackButton = true;
  // The page's own back button is hidden, so this bar with its single close button takes the
  // leading place and is the way out that the frame offers.
  o.leadings = {new ZarizoAppBar({close}, QString(), {})};
  o.appbarColor = &ThemeContext::outline;
  o.bodyColor = &ThemeContext::surface;
  o.child = content;
  return new DetailPage(std::move(o), owner);
}

QWidget *filterIntro(const QString &heading, const QString &line, QWidget *parent) {
  auto *w = new QWidget(parent);
  auto *col = new QVBoxLayout(w);
  col->setContentsMargins(0, 0, 0, 6);
  col->setSpacing(4);
  col->addWidget(SettingsUi::sectionHeader(heading, w));
  QLabel *l = SettingsUi::label(line, ThemeContext::bodySmall(), ThemeContext::outlineVariant(), w);
  l->setWordWrap(true);
  col->addWidget(l);
  return w;
}

// Lays out a page's content under its frame and follows its sources; the
// page draws itself again a turn after each change.
QWidget *pageBody(QWidget *owner, const QString &title) {
  // Created without a parent, because it is handed to the detail page as its child further down.
  // The body returned here is just an empty placeholder without a layout; a rebuild has to swap it
  // through replaceBody before adding rows. The stretch below it keeps short content at the top.
  auto *content = new QWidget;
  auto *col = new QVBoxLayout(content);
  col->setContentsMargins(20, 12, 20, 12);
  auto *body = new QWidget(content);
  col->addWidget(body);
  col->addStretch(1);
  auto *layout = new QVBoxLayout(owner);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(filterFrame(title, content, owner));
  return body;
}

// Swaps the body for an empty one at the same place in the parent's layout, so the stretch after
// it stays last. Deleting the old body deletes all rows in it, which is why a redraw must not run
// from inside a tap handler of one of those rows. The caller's pointer is passed by reference and
// is left pointing at the new body, which has a fresh vertical layout.
QWidget *replaceBody(QWidget *&body) {
  QWidget *parent = body->parentWidget();
  auto *fresh = new QWidget(parent);
  parent->layout()->replaceWidget(body, fresh);
  delete body;
  body = fresh;
  auto *col = new QVBoxLayout(body);
  col->setContentsMargins(0, 0, 0, 0);
  return body;
}

// A painted mark with no input handling of its own: the row around it takes the tap. Its state is
// fixed at construction, so a changed choice shows only when the row is built anew.
class CheckBox : public QWidget {
public:
  CheckBox(bool on, QWidget *parent) : QWidget(parent), on_(on) { setFixedSize(16, 16); }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centers the 1-wide outline on pixel centers and keeps it inside the
    // widget: 16 x 16 becomes a box from 0.5 to 15.5, 15 wide. The glyph below is inset by another
    // 2 on each side, which leaves it 11 x 11.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (on_) {
      p.setPen(QPen(ThemeContext::primary(), 1));
      p.setBrush(ThemeContext::primary());
      p.drawRoundedRect(box, 4, 4);
      ControlIcon::glyph(59414).draw(p, box.adjusted(2, 2, -2, -2), ThemeContext::onPrimary());
    } else {
      p.setPen(QPen(ThemeContext::inverseSurface(), 1));
      p.setBrush(Qt::NoBrush);
      p.drawRoundedRect(box, 4, 4);
    }
  }

private:
  bool on_;
};

// A check list of labels: one 40-high row each; key gives the id a row
// marks and toggles by.
QWidget *labelCheckList(const std::vector<MailLabelEntity> &labels, bool byRawId, const QStringList &chosen,
                        std::function<void(const QString &)> onToggle) {
  auto *list = new QWidget;
  list->setObjectName(QStringLiteral("labelCheckList"));
  auto *rows = new QVBoxLayout(list);
  rows->setContentsMargins(0, 4, 0, 4);
  rows->setSpacing(0);
  for (const MailLabelEntity &label : labels) {
    // The same kind of id must serve for the mark and for the toggle, or a tap would store an id
    // that the next drawing does not find in chosen. A label that lacks this id is drawn unmarked.
    const std::optional<QString> key = byRawId ? label.rawId() : label.id();
    auto *content = new QWidget;
    auto *h = new QHBoxLayout(content);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    h->addWidget(new CheckBox(key && chosen.contains(*key), content));
    QLabel *name = SettingsUi::label(label.name().value_or(QString()), ThemeContext::bodyMedium(),
                                     ThemeContext::onBackground(), content);
    name->setMaximumWidth(140);
    h->addWidget(name, 1);
    ZarizoButtonStyle style;
    style.height = 40;
    style.width = 180;
    style.padding = EdgeInsets::symmetric(10, 0);
    style.alignment = Qt::AlignLeft | Qt::AlignVCenter;
    auto *row = new ZarizoButton(style, ZarizoButtonAnimationType::opacity, list);
    row->setObjectName(QStringLiteral("labelRow"));
    row->setChild(content);
    // A label without an id cannot be chosen.
    if (key && !key->isEmpty()) {
      // The id is copied into the handler, since label refers into the caller's vector, which can
      // be gone by the time of a tap.
      const QString id = *key;
      row->setOnTap([onToggle, id] { onToggle(id); });
    }
    rows->addWidget(row);
  }
  return list;
}

// Caps the height of a long list and lets it scroll. The scroll area takes ownership of content,
// so deleting the returned widget deletes the list too; the picker's redraw relies on this.
QWidget *scrolled(QWidget *content, int maxHeight) {
  auto *scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setMaximumHeight(maxHeight);
  scroll->setWidget(content);
  return scroll;
}

// The old and new values are dropped: a listener is only told that something changed and reads the
// record again through its binding. Without a container there is nothing to follow and an empty
// subscription comes back, so the page still draws but does not update by itself.
Subscription listenPrefs(std::function<void()> changed) {
  ProviderContainer *c = currentContainer();
  if (!c)
    return {};
  return c->listen(
      localPrefControllerProvider,
      [changed](const AsyncValue<LocalPrefEntity> &, const AsyncValue<LocalPrefEntity> &) { changed(); });
}

// The counterpart of listenPrefs for filters kept in the user record, with the same empty result
// when there is no container.
Subscription listenUser(std::function<void()> changed) {
  ProviderContainer *c = currentContainer();
  if (!c)
    return {};
  return c->listen(authControllerProvider, [changed](const UserEntity &, const UserEntity &) { changed(); });
}

// The mail filter's three values in the order both enums share.
const QString kMailFilterTitles[] = {QStringLiteral("None"), QStringLiteral("With specific labels"),
                                     QStringLiteral("All")};
// Indexed by the filter number, 0 to 2, like the mail titles; a number outside that range would
// read past the array. The same number is cast to the filter enums, so the order here has to match
// theirs. Both the notification and the inbox page use these titles.
const QString kChatFilterTitles[] = {QStringLiteral("None"), QStringLiteral("Mentions"),
                                     QStringLiteral("All")};

void logChoice(const QString &event, const QString &position, const QString &option) {
  logAnalyticsEvent(event, Json{{"account", position.toStdString()}, {"option", option.toStdString()}});
}

// Stores a change of the device's mail notification choices, then relinks
// the account's provider in the device's notification row.
void storeMailNotificationChange(LocalPrefEntity change, const OAuthEntity &account) {
  // The coroutine lambda captures nothing and takes its data as parameters by value. Parameters
  // are copied into the coroutine's frame and survive each suspension, while captures would die
  // with the temporary lambda at the end of this statement.
  [](LocalPrefEntity change, OAuthEntity a) -> QCoro::Task<void> {
    if (auto c = settings::prefController())
      co_await c->set(std::move(change));
    // Runs after the store has been awaited, so relinking does not start ahead of it. Accounts of
    // any other type are stored but not relinked; the flag tells Google (true) from Microsoft
    // (false).
    if (a.type == OAuthType::google || a.type == OAuthType::microsoft)
      co_await settings::updateLinkedMail(a.type == OAuthType::google);
  }(std::move(change), account);
}

} // namespace

// ---- generic pages ---------------------------------------------------------

MailFilterPage::MailFilterPage(OAuthEntity account, MailFilterBinding binding, QWidget *parent)
    : QWidget(parent), account_(std::move(account)), binding_(std::move(binding)) {
  body_ = pageBody(this, account_.email);
  // The listeners and timers hold a weak pointer to alive_ and test it before they touch the page.
  // It is tested twice, when the change arrives and again when the timer fires, because the page
  // can be destroyed in between. The zero delay also lets the handler that caused the change
  // return before its row is deleted.
  std::weak_ptr<int> alive = alive_;
  auto again = [this, alive] {
    if (!alive.expired())
      Clock::instance().startTimer(0, this, [this, alive] {
        if (!alive.expired())
          refresh();
      });
  };
  // Labels are followed as well as the filter, since labels that arrive or get renamed alter both
  // the offered options and the names on the button.
  subscriptions_.push_back(settings::listenMailLabels(again));
  if (binding_.listen)
    subscriptions_.push_back(binding_.listen(again));
  rebuild();
}

MailFilterPage::~MailFilterPage() {
  // Ends the token before the members are destroyed, so a callback that comes while the
  // subscriptions are being torn down finds it expired and leaves the page alone.
  alive_.reset();
}

// Joins the filter number and each label's ids and name into one string that can be compared
// cheaply. With filter 1 and one label with id a, raw id b and name Work it gives 1|a:b:Work. The
// chosen ids are left out on purpose: toggling a label keeps the string equal, which is how
// refresh tells that case from the others.
QString MailFilterPage::drawnFrom() const {
  QString key = QString::number(binding_.current());
  for (const MailLabelEntity &label : settings::mailLabelsOf(account_.email))
    key += QLatin1Char('|') + label.id().value_or(QString()) + QLatin1Char(':') +
           label.rawId().value_or(QString()) + QLatin1Char(':') + label.name().value_or(QString());
  return key;
}

void MailFilterPage::refresh() {
  // labelsFace_ is null whenever the last drawing had no label button, so with filter 0 or 2 each
  // change leads to a full rebuild. With filter 1 and an unchanged string only the button's text
  // is replaced, since a rebuild would delete the button that the open picker belongs to.
  if (!labelsFace_ || drawnFrom() != drawn_) {
    rebuild();
    return;
  }
  const QList<MailLabelEntity> labels = settings::mailLabelsOf(account_.email);
  const QString names = chosenLabelNames(offeredNotificationLabels(labels, false), binding_.storedIds());
  labelsFace_->setLabelText(names.isEmpty() ? QStringLiteral("None") : names);
}

void MailFilterPage::rebuild() {
  // Recorded at the start of each drawing, so that the next refresh compares against what these
  // rows were made from.
  drawn_ = drawnFrom();
  labelsFace_ = nullptr;
  replaceBody(body_);
  auto *col = static_cast<QVBoxLayout *>(body_->layout());
  col->addWidget(filterIntro(binding_.heading, binding_.intro, body_));
  const int current = binding_.current();
  const QList<MailLabelEntity> labels = settings::mailLabelsOf(account_.email);
  const std::vector<MailLabelEntity> offered = offeredNotificationLabels(labels, false);
  // With no labels to offer, the middle choice would lead to an empty picker, so only 0 (none) and
  // 2 (all) are listed. The values stay filter numbers and not positions: the second of the two
  // options still stores 2.
  std::vector<int> options = {0, 1, 2};
  if (offered.empty())
    options = {0, 2};
  // The row's handler gets its own copy of the binding and so does not reach back into the page.
  MailFilterBinding b = binding_;
  col->addWidget(SettingsUi::choiceRow<int>(
      QStringLiteral("Mails"), QStringLiteral("mail_filter"), options, current,
      [](const int &v) { return kMailFilterTitles[v]; }, [b](const int &v) { b.choose(v); }, body_));
  if (current == 1) {
    const QStringList stored = binding_.storedIds();
    const QString names = chosenLabelNames(offered, stored);
    // The picker has its own list because it may identify labels by raw id, while the names on the
    // button come from the list made for plain ids. When pickerByRawId is false both calls get the
    // same arguments.
    const std::vector<MailLabelEntity> pickable = offeredNotificationLabels(labels, binding_.pickerByRawId);
    const bool byRawId = binding_.pickerByRawId;
    QPointer<MailFilterPage> self(this);
    PopupMenu *menu = SettingsUi::dropDown(
        names.isEmpty() ? QStringLiteral("None") : names,
        [self, pickable, byRawId] {
          // The popup's content is built on demand, possibly after the page is gone; an empty
          // widget then stands in for the picker.
          if (!self)
            return new QWidget;
          MailFilterBinding bb = self->binding();
          // The picker stays open: it is drawn again in place after each tap.
          auto *holder = new QWidget;
          auto *hl = new QVBoxLayout(holder);
          hl->setContentsMargins(0, 0, 0, 0);
          // The drawing function is held by a shared pointer so that the tap handlers it creates
          // can call it again. It works on the holder alone and stops once the holder has been
          // destroyed.
          auto draw = std::make_shared<std::function<void()>>();
          QPointer<QWidget> h(holder);
          *draw = [h, pickable, byRawId, bb, draw] {
            if (!h)
              return;
            // On the first drawing the layout is empty and takeAt gives null. Later it hands back
            // the old item, and since it only detaches it, the widget and the layout item have to
            // be deleted one by one.
            QLayoutItem *old = h->layout()->takeAt(0);
            if (old) {
              delete old->widget();
              delete old;
            }
            // The stored ids are read again for each drawing, so the marks follow what is stored
            // and not what was tapped.
            h->layout()->addWidget(scrolled(labelCheckList(pickable, byRawId, bb.storedIds(),
                                                           [bb, draw, h](const QString &id) {
                                                             // The redraw deletes the very row whose handler is
                                                             // running here, so it is put off to a later turn.
                                                             // Tying the timer to the holder needs the holder to
                                                             // exist, hence the test after the toggle.
                                                             bb.toggleLabel(id);
                                                             if (h)
                                                               Clock::instance().startTimer(
                                                                   0, h, [draw] { (*draw)(); });
                                                           }),
                                            230));
          };
          (*draw)();
          return holder;
        },
        body_, QStringLiteral("mail_filter_labels"), std::nullopt, 180, 230);
    labelsFace_ = menu;
    col->addWidget(SettingsUi::row(QStringLiteral("Labels"), menu, body_));
  }
  // A new child of an already visible parent starts hidden in Qt. The first drawing happens before
  // the page is on screen, but later ones need this call.
  body_->show();
}

ChatFilterPage::ChatFilterPage(OAuthEntity account, ChatFilterBinding binding, QWidget *parent)
    : QWidget(parent), account_(std::move(account)), binding_(std::move(binding)) {
  body_ = pageBody(this, account_.teamName().value_or(QString()));
  // Works like the mail page's listener, with the same two tests of the token, but redraws in full
  // each time: there is no picker here that would have to stay open.
  std::weak_ptr<int> alive = alive_;
  if (binding_.listen)
    subscriptions_.push_back(binding_.listen([this, alive] {
      if (!alive.expired())
        Clock::instance().startTimer(0, this, [this, alive] {
          if (!alive.expired())
            rebuild();
        });
    }));
  rebuild();
}

ChatFilterPage::~ChatFilterPage() {
  alive_.reset();
}

// Both rows are made from one binding, told apart by the flag: true reads and writes the direct
// message filter, false the channel filter. The direct message choices are fixed, while the
// channel choices come from the binding because the inbox offers fewer.
void ChatFilterPage::rebuild() {
  replaceBody(body_);
  auto *col = static_cast<QVBoxLayout *>(body_->layout());
  col->addWidget(filterIntro(binding_.heading, binding_.intro, body_));
  ChatFilterBinding b = binding_;
  auto title = [](const int &v) { return kChatFilterTitles[v]; };
  col->addWidget(SettingsUi::choiceRow<int>(
      QStringLiteral("Direct messages"), QStringLiteral("dm_filter"), {0, 1, 2}, binding_.current(true),
      title, [b](const int &v) { b.choose(true, v); }, body_));
  col->addWidget(SettingsUi::choiceRow<int>(
      QStringLiteral("Channels"), QStringLiteral("channel_filter"), binding_.channelOptions,
      binding_.current(false), title, [b](const int &v) { b.choose(false, v); }, body_));
  body_->show();
}

// ---- notification filters (per device) -------------------------------------

namespace {

// Binds one account, by its email, to the device's preferences. Each function fetches the record
// again when called and keeps no pointer to it. Without a record, reading gives the default and no
// labels, and writing does nothing.
MailFilterBinding mailNotificationBinding(const OAuthEntity &account) {
  MailFilterBinding b;
  b.heading = QStringLiteral("Notifications");
  b.intro = QStringLiteral("Only receive notifications based on your preferences.");
  const QString email = account.email;
  b.current = [email] {
    const LocalPrefEntity *p = settings::pref();
    return int(p ? p->prefMailNotificationFilterTypes().value(email, kMailFilterDefault)
                 : kMailFilterDefault);
  };
  b.storedIds = [email] {
    const LocalPrefEntity *p = settings::pref();
    return p ? p->prefMailNotificationFilterLabelIds().value(email) : QStringList();
  };
  b.choose = [account](int v) {
    const LocalPrefEntity *p = settings::pref();
    if (!p)
      return;
    const auto type = MailNotificationFilterType(v);
    logChoice(QStringLiteral("notification_gmail"),
              accountPosition(connectedOf(p->mailOAuths), account, false), mailFilterOptionTitle(type));
    // The whole map is copied and only this account's entry replaced, because the stored field is
    // the map itself. From a: 2, b: 0, choosing 1 for a stores a: 1, b: 0; a map holding a alone
    // would drop the choice for b.
    auto types = p->prefMailNotificationFilterTypes();
    types.insert(account.email, type);
    storeMailNotificationChange({.mailNotificationFilterTypes = types}, account);
  };
  b.toggleLabel = [account](const QString &rawId) {
    const LocalPrefEntity *p = settings::pref();
    if (!p)
      return;
    auto ids = p->prefMailNotificationFilterLabelIds();
    ids.insert(account.email, toggledLabelIds(ids.value(account.email), rawId));
    storeMailNotificationChange({.mailNotificationFilterLabelIds = ids}, account);
  };
  b.pickerByRawId = true;
  b.listen = listenPrefs;
  return b;
}

// Direct messages and channels live in two maps under the same workspace key, each with its own
// default for a workspace that has no entry yet.
ChatFilterBinding chatNotificationBinding(const OAuthEntity &account) {
  ChatFilterBinding b;
  b.heading = QStringLiteral("Notifications");
  b.intro = QStringLiteral("Only receive notifications based on your preferences.");
  const QString key = workspaceKey(account);
  b.current = [key](bool dm) {
    const LocalPrefEntity *p = settings::pref();
    if (dm)
      return int(p ? p->prefMessageDmNotificationFilterTypes().value(key, kDmFilterDefault)
                   : kDmFilterDefault);
    return int(p ? p->prefMessageChannelNotificationFilterTypes().value(key, kChannelFilterDefault)
                 : kChannelFilterDefault);
  };
  b.channelOptions = {0, 1, 2};
  b.choose = [account, key](bool dm, int v) {
    const LocalPrefEntity *p = settings::pref();
    if (!p)
      return;
    const auto type = MessagNotificationFilterType(v);
    logChoice(dm ? QStringLiteral("notification_slack_dm") : QStringLiteral("notification_slack_channel"),
              accountPosition(connectedOf(p->messengerOAuths), account, true), chatFilterOptionTitle(type));
    // Only the map being edited is put into the change; the other one stays unset, so the two
    // filters are stored independently.
    LocalPrefEntity change;
    if (dm) {
      auto map = p->prefMessageDmNotificationFilterTypes();
      map.insert(key, type);
      change.messageDmNotificationFilterTypes = map;
    } else {
      auto map = p->prefMessageChannelNotificationFilterTypes();
      map.insert(key, type);
      change.messageChannelNotificationFilterTypes = map;
    }
    [](LocalPrefEntity change) -> QCoro::Task<void> {
      if (auto c = settings::prefController())
        co_await c->set(std::move(change));
      // The ids by team are gathered after the store has been awaited, not when the choice was
      // tapped.
      co_await settings::updateLinkedSlackTeam(settings::slackMeIdsByTeam());
    }(std::move(change));
  };
  b.listen = listenPrefs;
  return b;
}

// ---- inbox filters (per user) ----------------------------------------------

MailFilterBinding mailInboxBinding(const OAuthEntity &account) {
  // An account without an entry lets all mails in. Unlike the notification binding, choosing does
  // not need the preference record: it serves only to work out the account's position for the
  // logged event, and the filter is stored even when it is null.
  MailFilterBinding b;
  b.heading = QStringLiteral("Inbox Filter");
  b.intro = QStringLiteral("Use Inbox Filter to control which mails appear in your Inbox.");
  const QString email = account.email;
  b.current = [email] {
    return int(currentUserRecord().userMailInboxFilterTypes().value(email, MailInboxFilterType::all));
  };
  b.storedIds = [email] { return currentUserRecord().userMilInboxFilterLabelIds().value(email); };
  b.choose = [account](int v) {
    const auto type = MailInboxFilterType(v);
    const LocalPrefEntity *p = settings::pref();
    // The edit is passed as a function that works on the user record it is handed, so the map is
    // copied from that record and not from one read earlier. Toggling a label below goes the same
    // way but passes no event name.
    updateUserField(
        [email = account.email, type](UserEntity &u) {
          auto map = u.userMailInboxFilterTypes();
          map.insert(email, type);
          u.mailInboxFilterTypes = map;
        },
        QStringLiteral("inbox_filter_gmail"),
        Json{{"account",
              accountPosition(connectedOf(p ? p->mailOAuths : std::nullopt), account, false).toStdString()},
             {"option", kMailFilterTitles[v].toStdString()}});
  };
  b.toggleLabel = [email](const QString &id) {
    updateUserField([email, id](UserEntity &u) {
      auto map = u.userMilInboxFilterLabelIds();
      map.insert(email, toggledLabelIds(map.value(email), id));
      u.mailInboxFilterLabelIds = map;
    });
  };
  b.pickerByRawId = false;
  b.listen = listenUser;
  return b;
}

// The defaults differ by kind: a workspace without an entry lets in all direct messages, but only
// mentions from channels.
ChatFilterBinding chatInboxBinding(const OAuthEntity &account) {
  ChatFilterBinding b;
  b.heading = QStringLiteral("Inbox Filter");
  b.intro = QStringLiteral("Use Inbox Filter to control which messages appear in your Inbox.");
  const QString key = workspaceKey(account);
  b.current = [key](bool dm) {
    const UserEntity u = currentUserRecord();
    if (dm)
      return int(u.userMessageDmInboxFilterTypes().value(key, MessageInboxFilterType::all));
    return int(u.userMessageChannelInboxFilterTypes().value(key, MessageInboxFilterType::mentions));
  };
  // Channels have no "All".
  b.channelOptions = {0, 1};
  b.choose = [account, key](bool dm, int v) {
    const auto type = MessageInboxFilterType(v);
    const LocalPrefEntity *p = settings::pref();
    updateUserField(
        [dm, key, type](UserEntity &u) {
          if (dm) {
            auto map = u.userMessageDmInboxFilterTypes();
            map.insert(key, type);
            u.messageDmInboxFilterTypes = map;
          } else {
            auto map = u.userMessageChannelInboxFilterTypes();
            map.insert(key, type);
            u.messageChannelInboxFilterTypes = map;
          }
        },
        dm ? QStringLiteral("inbox_filter_slack_dm") : QStringLiteral("inbox_filter_slack_channel"),
        Json{{"account", accountPosition(connectedOf(p ? p->messengerOAuths : std::nullopt), account, true)
                             .toStdString()},
             {"option", kChatFilterTitles[v].toStdString()}});
  };
  b.listen = listenUser;
  return b;
}

// The page is made by a function that the popup calls for its content, so callers capture the
// account by value and not by reference.
PopupDialog *openFilter(std::function<QWidget *()> make) {
  PopupOptions o;
  o.size = QSizeF(460, 420);
  return Utils::showPopupDialog([make](PopupDialog *) -> QWidget * { return make(); }, o);
}

} // namespace

// The account is copied and not moved into the base: the same call also reads it to make the
// binding, and the order in which C++ evaluates arguments is not fixed. The three screens below
// follow the same pattern.
MailNotificationFilterScreen::MailNotificationFilterScreen(OAuthEntity account, QWidget *parent)
    : MailFilterPage(account, mailNotificationBinding(account), parent) {
  setObjectName(QStringLiteral("MailNotificationFilterScreen"));
}

MessageNotificationFilterScreen::MessageNotificationFilterScreen(OAuthEntity account, QWidget *parent)
    : ChatFilterPage(account, chatNotificationBinding(account), parent) {
  setObjectName(QStringLiteral("MessageNotificationFilterScreen"));
}

MailPrefFilterScreen::MailPrefFilterScreen(OAuthEntity account, QWidget *parent)
    : MailFilterPage(account, mailInboxBinding(account), parent) {
  setObjectName(QStringLiteral("MailPrefFilterScreen"));
}

MessagePrefFilterScreen::MessagePrefFilterScreen(OAuthEntity account, QWidget *parent)
    : ChatFilterPage(account, chatInboxBinding(account), parent) {
  setObjectName(QStringLiteral("MessagePrefFilterScreen"));
}

MailInboxLabelSelectionWidget::MailInboxLabelSelectionWidget(OAuthEntity account, QWidget *parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("MailInboxLabelSelectionWidget"));
  // Borrows the inbox binding for its stored ids and its toggle, so a tap here writes the same
  // field as the picker on the inbox filter page. Labels are listed and marked by plain id, which
  // is also what that binding stores.
  const MailFilterBinding b = mailInboxBinding(account);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(labelCheckList(offeredNotificationLabels(settings::mailLabelsOf(account.email), false),
                                   false, b.storedIds(), b.toggleLabel));
}

PopupDialog *openMailNotificationFilter(const OAuthEntity &account) {
  return openFilter([account] { return new MailNotificationFilterScreen(account); });
}
PopupDialog *openMessageNotificationFilter(const OAuthEntity &account) {
  return openFilter([account] { return new MessageNotificationFilterScreen(account); });
}
PopupDialog *openMailInboxFilter(const OAuthEntity &account) {
  return openFilter([account] { return new MailPrefFilterScreen(account); });
}
PopupDialog *openMessageInboxFilter(const OAuthEntity &account) {
  return openFilter([account] { return new MessagePrefFilterScreen(account); });
}

} // namespace zarizo

#include "moc_account_filter_pages.cpp"
