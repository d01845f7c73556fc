/*
 * Builds a settings page that lists connected calendar, mail and chat accounts and runs the work
 * of connecting and disconnecting them. Taps pass through a sign-in check to a coroutine per
 * section, which asks that section's list controller, refreshes the affected data and logs an
 * event. The page state is kept in small arrays indexed by section: the provider now connecting,
 * the account connected last and its tutorial card. Nothing is patched in place: a change sets
 * state first and then redraws, and build reads the user record and the local preferences afresh.
 * The coroutines can outlive the page, so they hold it weakly and test it before touching it.
 */
#include "shell/settings/integration_screen.h"

#include "components/controls/anchored_popup/context_menu.h"
#include "components/controls/brand_logo/brand_logo.h"
#include "components/controls/button/zarizo_button.h"
#include "components/controls/control_icon/control_icon.h"
#include "components/controls/loading_indicator/custom_circular_loading_indicator.h"
#include "config/core/global_notifiers.h"
#include "config/core/providers.h"
#include "config/theme/theme_context.h"
#include "features/auth/domain/mail_signature_entity.h"
#include "features/common/analytics/log_event.h"
#include "features/common/popups/popup_menu.h"
#include "features/common/utils/toast_service.h"
#include "features/mail/domain/mail_label_entity.h"
#include "features/preference/application/integration_list_controller.h"
#include "features/preference/presentation/feature_tutorial_widget.h"
#include "platform/async/clock.h"
#include "platform/web/html_sanitizer.h"
#include "shell/settings/account_filter_pages.h"
#include "shell/settings/notification_pref_model.h"
#include "shell/settings/settings_feature_access.h"
#include "shell/settings/settings_model.h"
#include "shell/settings/settings_widgets.h"
#include "shell/settings/user_pref_rows.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace zarizo {

namespace {

// The values are also indexes into the page's three-element arrays and the bounds of the loop in
// aboutToRebuild, so a new section needs larger arrays and a larger bound.
enum Section { calendarSection = 0, mailSection = 1, chatSection = 2 };

// New mail accounts take these in order.
const char *const kMailPalette[] = {"#f44336", "#ff9800", "#8bc34a", "#009688", "#3f51b5", "#9c27b0",
                                    "#ff5722", "#ffeb3b", "#4caf50", "#03a9f4", "#673ab7", "#795548"};

// The name serves both the analytics events and the widgets' object names, so changing a string
// changes both. Chat ignores the type; elsewhere whatever is not Google gets the Outlook name.
QString serviceName(int section, OAuthType type) {
  if (section == chatSection)
    return QStringLiteral("slack");
  if (section == calendarSection)
    return type == OAuthType::google ? QStringLiteral("google_calendar") : QStringLiteral("outlook_calendar");
  return type == OAuthType::google ? QStringLiteral("gmail") : QStringLiteral("outlook_mail");
}

// Without a current container this gives null, so callers must test the result; the connect and
// disconnect methods then return before they change any state.
template <class C> std::shared_ptr<C> readIfExists(const Provider<C> &provider) {
  ProviderContainer *c = currentContainer();
  return c ? c->readIfExists(provider) : nullptr;
}

// The background also decides the icon's colour: a filled button, such as Reconnect on the error
// colour, takes the onError colour, and one without a fill takes the muted outline colour.
ZarizoButton *iconButton(ControlIcon icon, const QString &tooltip, std::optional<QColor> background,
                         QWidget *parent, const QString &name) {
  ZarizoButtonStyle style;
  style.width = 28;
  style.height = 28;
  style.borderRadius = CornerRadii::circular(6);
  style.backgroundColor = background;
  auto *b = new ZarizoButton(style, ZarizoButtonAnimationType::scale, parent);
  b->setObjectName(name);
  b->setFocusPolicy(Qt::TabFocus);
  // Drawn by the button itself: no widget of its own to make and style.
  b->setIcon(std::move(icon), 16, background ? ThemeContext::onError() : ThemeContext::outlineVariant());
  ZarizoButtonOptions o;
  o.message = tooltip;
  b->setOptions(o);
  return b;
}

} // namespace

IntegrationScreen::IntegrationScreen(SettingsPageContext context, QWidget *parent)
    : UserPrefPage(QStringLiteral("Integrations"), std::move(context), parent) {
  setObjectName(QStringLiteral("IntegrationScreen"));
  // The sections watch their account lists (which keeps the controllers
  // that connect and disconnect alive while the page is shown) and the mail
  // labels their filter descriptions name.
  if (ProviderContainer *c = currentContainer()) {
    // A listener may be called when the page is already gone, so the callback holds it weakly and
    // does nothing then.
    QPointer<IntegrationScreen> self(this);
    auto queue = [self] {
      if (self)
        self->queueRebuild();
    };
    using Accounts = AsyncValue<QList<OAuthEntity>>;
    // The old and new lists are ignored: they only signal a change, and build reads the accounts
    // from the local preferences itself.
    auto changed = [queue](const Accounts &, const Accounts &) { queue(); };
    keep(c->listen(calendarIntegrationListControllerProvider, changed));
    keep(c->listen(mailIntegrationListControllerProvider, changed));
    keep(c->listen(messengerIntegrationListControllerProvider, changed));
    keep(settings::listenMailLabelsIfLoaded(queue));
  }
  start();
}

// With #f44336 and #8bc34a in use the result is #ff9800, the first gap in palette order and not
// the entry after the last one used. Once the twelve are taken, #f44336 is given again. The match
// is on the exact text, so stored colours must be written as in the palette.
QString IntegrationScreen::nextMailColor(const QMap<QString, QString> &colors) {
  const QList<QString> used = colors.values();
  for (const char *hex : kMailPalette)
    if (!used.contains(QString::fromLatin1(hex)))
      return QString::fromLatin1(hex);
  return QString::fromLatin1(kMailPalette[0]);
}

// The list comes by value and grows as the loop runs, so each new number counts the ones added
// before it: with 0 and 2 saved, two new texts become 3 and 4. An empty fetched list returns the
// saved one unchanged.
QList<MailSignatureEntity> IntegrationScreen::withFetchedSignatures(QList<MailSignatureEntity> saved,
                                                                    const QStringList &fetched) {
  for (const QString &raw : fetched) {
    // A provider's signature is outside HTML like any mail body.
    const QString text = HtmlSanitizer::sanitize(raw);
    // The sanitised text is compared, since that is the form appended here; comparing the raw text
    // could add the same signature again at every connection. Two equal fetched texts are also
    // caught, as the first is in the list by then.
    const bool known = std::any_of(saved.begin(), saved.end(),
                                   [&](const MailSignatureEntity &s) { return s.signature == text; });
    if (!known)
      saved.append(MailSignatureEntity{nextSignatureNumber(saved), text});
  }
  return saved;
}

// Clearing the flag for a card that is still open makes the coming build open it again. A card
// that was closed leaves the flag set, so it does not come back by itself.
void IntegrationScreen::aboutToRebuild() {
  for (int section = 0; section < 3; ++section)
    if (filterTutorial_[section] && !filterTutorial_[section]->isClosed())
      filterTutorialOpened_[section] = false;
}

// The flag belongs to the previous account and must be cleared with the change, or the new
// account's tutorial would not open by itself. Calendars do not come here, as their rows have no
// filter button.
void IntegrationScreen::rememberConnected(int section, const QString &email) {
  connectedLast_[section] = email;
  filterTutorialOpened_[section] = false;
  queueRebuild();
}

namespace {
// The sample user's accounts are not anyone's to connect or let go; a
// connection would also open the provider's sign-in, which signed out
// nothing may reach.
bool signedInOrSaySo() {
  // Callers return at once on false; the toast has already told the user why.
  if (currentUserRecord().isSignedIn())
    return true;
  Utils::showToast(ToastModel::text(QString::fromLatin1(kSignedInOnlyText)));
  return false;
}
} // namespace

// Connect buttons, the permission card and Reconnect come through here, which is where the sign-in
// check sits. The three connect methods do not make it before they start, so a new caller should
// come this way too.
void IntegrationScreen::runConnect(int section, OAuthType type) {
  if (!signedInOrSaySo())
    return;
  if (section == calendarSection)
    connectCalendar(type);
  else if (section == mailSection)
    connectMail(type);
  else
    connectChat();
}

void IntegrationScreen::connectCalendar(OAuthType type) {
  // A second tap while this provider connects does nothing.
  if (connecting_[calendarSection] == type)
    return;
  auto list = readIfExists(calendarIntegrationListControllerProvider);
  if (!list)
    return;
  // The provider is noted before the redraw, because connectButton reads it to choose between the
  // turning indicator and the word.
  connecting_[calendarSection] = type;
  rebuild();
  QPointer<IntegrationScreen> self(this);
  // The lambda captures nothing and takes what it needs as parameters: those are copied into the
  // coroutine's frame, while captures would die with the temporary lambda at the end of this
  // statement, long before the work resumes. The shared pointer keeps the controller alive
  // meanwhile.
  [](QPointer<IntegrationScreen> self, std::shared_ptr<CalendarIntegrationListController> list,
     OAuthType type) -> QCoro::Task<void> {
    const bool ok = co_await list->integrate(type);
    if (ok) {
      settings::fetchContacts(type);
      co_await settings::refreshCalendarsAfterAccountChange();
      logAnalyticsEvent(QStringLiteral("integrate_service"),
                        Json{{"service", serviceName(calendarSection, type).toStdString()}});
    }
    // This runs after a failure as well, so the button gets its word back either way. The page is
    // tested here because it may have been closed during the waits above.
    if (self) {
      self->connecting_[calendarSection].reset();
      self->rebuild();
    }
  }(self, list, type);
}

// After the provider has answered, the account gets a colour and its signatures are merged into
// the user record, and only then is the mail refreshed. The contacts and the linked mail are dealt
// with first, even if the later check on the email ends the work early.
void IntegrationScreen::connectMail(OAuthType type) {
  auto list = readIfExists(mailIntegrationListControllerProvider);
  if (!list)
    return;
  connecting_[mailSection] = type;
  rebuild();
  QPointer<IntegrationScreen> self(this);
  [](QPointer<IntegrationScreen> self, std::shared_ptr<MailIntegrationListController> list,
     OAuthType type) -> QCoro::Task<void> {
    // Each way out of the coroutine must call this, or the Connect button would go on turning.
    auto done = [self] {
      if (self) {
        self->connecting_[mailSection].reset();
        self->rebuild();
      }
    };
    const std::optional<QList<OAuthEntity>> accounts = co_await list->integrate(type);
    // No list and an empty list are treated alike: there is no account to set up, so only the
    // button is put back.
    if (!accounts || accounts->isEmpty()) {
      done();
      co_return;
    }
    settings::fetchContacts(type);
    co_await settings::updateLinkedMail(type == OAuthType::google);
    // The last entry of the returned list is taken as the account just connected; the colour and
    // the tutorial depend on that order.
    const QString email = accounts->last().email;
    UserEntity user = currentUserRecord();
    // The user is checked again because a sign-out may have happened during the waits; nothing is
    // then written to the record.
    if (email.isEmpty() || !user.isSignedIn()) {
      done();
      co_return;
    }
    if (self)
      self->rememberConnected(mailSection, email);
    QMap<QString, QString> colors = user.userMailColors();
    // An account that is connected again keeps the colour it had; only an email without one takes
    // the next from the palette.
    if (!colors.contains(email))
      colors.insert(email, IntegrationScreen::nextMailColor(colors));
    const Result<QStringList> fetched = co_await list->fetchSignature();
    // The saved signatures are read only now, after the fetch, so that changes made while it ran
    // are kept. A failed fetch counts as no signatures and does not stop the connection.
    const QList<MailSignatureEntity> signatures = IntegrationScreen::withFetchedSignatures(
        currentUserRecord().userMailSignatures(), fetched.isRight() ? fetched.value() : QStringList());
    // Both fields go into one update, so the record is not stored with the colour but without the
    // signatures.
    updateUserField([colors, signatures](UserEntity &u) {
      u.mailColors = colors;
      u.mailSignatures = signatures;
    });
    co_await settings::refreshMailAfterAccountChange();
    logAnalyticsEvent(QStringLiteral("integrate_service"),
                      Json{{"service", serviceName(mailSection, type).toStdString()}});
    done();
  }(self, list, type);
}

void IntegrationScreen::connectChat() {
  auto list = readIfExists(messengerIntegrationListControllerProvider);
  if (!list)
    return;
  connecting_[chatSection] = OAuthType::slack;
  rebuild();
  QPointer<IntegrationScreen> self(this);
  [](QPointer<IntegrationScreen> self,
     std::shared_ptr<MessengerIntegrationListController> list) -> QCoro::Task<void> {
    if (co_await list->integrate(OAuthType::slack)) {
      // The refresh stands left of the page test, so it runs even when the page has been closed.
      // The test must come after it, since the page may go during that wait. The account is then
      // read from the local preferences, as integrate only tells whether it worked.
      if (co_await settings::refreshChatAfterConnect() && self)
        if (const LocalPrefEntity *pref = settings::pref();
            pref && pref->messengerOAuths && !pref->messengerOAuths->isEmpty())
          self->rememberConnected(chatSection, pref->messengerOAuths->last().email);
      // The event depends on the connection alone, not on whether the refresh after it succeeded.
      logAnalyticsEvent(QStringLiteral("integrate_service"), Json{{"service", "slack"}});
    }
    if (self) {
      self->connecting_[chatSection].reset();
      self->rebuild();
    }
  }(self, list);
}

// Each section first lets the account go and then refreshes the data that came from it. Only
// calendars show the turning button meanwhile; mail and chat touch no page state, so their
// coroutines do not hold the page, and a redraw is left to the listeners set up in the
// constructor.
void IntegrationScreen::disconnect(int section, const OAuthEntity &account) {
  if (!signedInOrSaySo())
    return;
  QPointer<IntegrationScreen> self(this);
  // The reference may point into the tap handler of the row's own button, and the rebuild below
  // takes that row away. The copy keeps the account valid for the rest of the method.
  const OAuthEntity a = account;
  if (section == calendarSection) {
    auto list = readIfExists(calendarIntegrationListControllerProvider);
    if (!list)
      return;
    connecting_[calendarSection] = a.type;
    rebuild();
    [](QPointer<IntegrationScreen> self, std::shared_ptr<CalendarIntegrationListController> list,
       OAuthEntity a) -> QCoro::Task<void> {
      co_await list->unintegrate(a);
      co_await settings::refreshCalendarsAfterAccountChange();
      logAnalyticsEvent(QStringLiteral("disconnect_service"),
                        Json{{"service", serviceName(calendarSection, a.type).toStdString()}});
      if (self) {
        self->connecting_[calendarSection].reset();
        self->rebuild();
      }
    }(self, list, a);
  } else if (section == mailSection) {
    auto list = readIfExists(mailIntegrationListControllerProvider);
    if (!list)
      return;
    [](std::shared_ptr<MailIntegrationListController> list, OAuthEntity a) -> QCoro::Task<void> {
      co_await list->unintegrate(a);
      co_await settings::updateLinkedMail(a.type == OAuthType::google);
      co_await settings::refreshMailAfterAccountChange();
      logAnalyticsEvent(QStringLiteral("disconnect_service"),
                        Json{{"service", serviceName(mailSection, a.type).toStdString()}});
    }(list, a);
  } else {
    auto list = readIfExists(messengerIntegrationListControllerProvider);
    if (!list)
      return;
    [](std::shared_ptr<MessengerIntegrationListController> list, OAuthEntity a) -> QCoro::Task<void> {
      co_await list->unintegrate(a);
      co_await settings::refreshChatAfterDisconnect(a);
      logAnalyticsEvent(QStringLiteral("disconnect_service"), Json{{"service", "slack"}});
    }(list, a);
  }
}

// Gives either a plain button that connects at once or a menu button that first opens the
// permission card. Both carry the same object name and look, so the row need not know which it
// got.
QWidget *IntegrationScreen::connectButton(int section, OAuthType type, QWidget *parent) {
  ZarizoButtonStyle style;
  style.height = 28;
  style.padding = EdgeInsets::symmetric(12, 0);
  style.borderRadius = CornerRadii::circular(6);
  style.backgroundColor = ThemeContext::primary();
  // While it connects the button turns; else it shows its word, which it
  // draws itself.
  QWidget *face = nullptr;
  if (connecting_[section] == type)
    face = new CustomCircularLoadingIndicator(16, ThemeContext::onPrimary());
  // Used for both kinds of button below, so the menu button shows the turning indicator just as
  // the plain one does.
  const auto dress = [face](ZarizoButton *button) {
    if (face)
      button->setChild(face);
    else
      button->setLabel(QStringLiteral("Connect"), ThemeContext::bodyMedium(), &ThemeContext::onPrimary);
  };
  const QString name = QStringLiteral("connect_") + serviceName(section, type);
  QPointer<IntegrationScreen> self(this);
  // The permission card receives this callback too and may call it later, so the page is tested at
  // the time of the tap.
  auto run = [self, section, type] {
    if (self)
      self->runConnect(section, type);
  };

  // Before a first Google or Microsoft connection the button explains the
  // permission screen that follows; the card's button goes on to it. The
  // placeholder user has no record to keep the card as seen, so it is
  // spared the card (whose button does nothing for it).
  const UserEntity user = currentUserRecord();
  // The flag is kept per section, not per provider. With the calendar card done and the mail card
  // not, both calendar buttons connect at once while both mail buttons still open the card. Chat
  // has no card.
  const bool explained = section == chatSection || !user.isSignedIn() ||
                         (section == calendarSection ? user.desktopGcalPermissionTutorialDone()
                                                     : user.desktopGmailPermissionTutorialDone());
  if (explained) {
    auto *button = new ZarizoButton(style, ZarizoButtonAnimationType::scale, parent);
    button->setObjectName(name);
    button->setFocusPolicy(Qt::TabFocus);
    dress(button);
    button->setOnTap(run);
    return button;
  }
  const FeatureTutorialType card =
      section == calendarSection ? FeatureTutorialType::gcalPermission : FeatureTutorialType::gmailPermission;
  PopupMenuOptions o;
  o.popup = [card, run] { return new FeatureTutorialWidget(card, run); };
  o.width = FeatureTutorialWidget::kWidth;
  o.borderRadius = 8;
  o.backgroundColor = QColor(Qt::transparent);
  o.barrierDismissible = false;
  auto *menu = new PopupMenu(nullptr, PopupMenuLocation::bottom, style, MenuOpenTrigger::tap, o, parent);
  dress(menu);
  menu->setObjectName(name);
  menu->setFocusPolicy(Qt::TabFocus);
  return menu;
}

// Accounts come from the local preferences, filter choices from the user record. Without
// preferences the account lists are empty, but the headers and the Connect buttons are still
// drawn.
void IntegrationScreen::build(QVBoxLayout *col, QWidget *body) {
  const UserEntity user = currentUserRecord();
  const LocalPrefEntity *pref = settings::pref();
  QPointer<IntegrationScreen> self(this);

  // This helper and the next capture by reference, which holds only because they are called within
  // build. Handlers that run later must capture by value.
  auto providerRow = [&](int section, OAuthType type, const QString &title) {
    // The row draws the provider's title beside its logo itself.
    auto *row = new SettingsRow(body);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 8, 0, 4);
    // The order of the tests matters: Slack is settled first, then Microsoft, whose one logo
    // serves calendar and mail, so only Google is left to differ by section.
    const QString logo = section == chatSection         ? QStringLiteral("assets/logos/logo_slack.png")
                         : type == OAuthType::microsoft ? QStringLiteral("assets/logos/logo_outlook.png")
                         : section == calendarSection   ? QStringLiteral("assets/logos/logo_gcal.png")
                                                        : QStringLiteral("assets/logos/logo_gmail.png");
    auto *mark = new BrandLogoView(logo, 20, row);
    mark->setObjectName(QStringLiteral("logo_") + serviceName(section, type));
    h->addWidget(mark);
    h->addSpacing(8);
    h->addItem(
        row->text(title, ThemeContext::titleSmall(), ThemeContext::onBackground(), SettingsRow::Fit::line));
    // The title takes the spare width, which pushes the Connect button to the far edge.
    h->setStretch(h->count() - 1, 1);
    QWidget *connect = connectButton(section, type, row);
    h->addWidget(connect);
    col->addWidget(row);
  };

  auto accountRow = [&](int section, const OAuthEntity &a, const QString &first, const QString &second,
                        std::function<void()> openFilter) {
    // The row draws the account's name and the line under it itself, each
    // cut where the row is narrower.
    auto *row = new SettingsRow(body);
    row->setObjectName(QStringLiteral("integrationAccount"));
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(10, 4, 0, 4);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addItem(
        row->text(first, ThemeContext::bodyMedium(), ThemeContext::onBackground(), SettingsRow::Fit::cut));
    if (!second.isEmpty())
      texts->addItem(row->text(second, ThemeContext::bodySmall(), ThemeContext::outlineVariant(),
                               SettingsRow::Fit::cut));
    h->addLayout(texts, 1);
    // A missing flag counts as no need to reconnect. When it is set, Reconnect takes the place of
    // the filter button, so the filter cannot be opened from this row until the account is
    // connected again.
    const bool reauth = a.needReAuth.value_or(false);
    if (reauth) {
      ZarizoButton *again = iconButton(ControlIcon::glyph(59553), QStringLiteral("Reconnect"),
                                       ThemeContext::error(), row, QStringLiteral("reconnect"));
      const OAuthType type = a.type;
      again->setOnTap([self, section, type] {
        if (self)
          self->runConnect(section, type);
      });
      h->addWidget(again);
    } else if (openFilter && user.isSignedIn() && !user.desktopInboxFilterTutorialDone() &&
               connectedLast_[section] == a.email) {
      // The account just connected: its filter button introduces itself
      // with the filter tutorial, once by itself and again on every tap,
      // until the card has been seen.
      ZarizoButtonStyle style;
      style.width = 28;
      style.height = 28;
      style.borderRadius = CornerRadii::circular(6);
      PopupMenuOptions o;
      o.popup = [] { return new FeatureTutorialWidget(FeatureTutorialType::inboxFilter); };
      o.width = FeatureTutorialWidget::kWidth;
      o.borderRadius = 8;
      o.backgroundColor = QColor(Qt::transparent);
      ZarizoButtonOptions tip;
      tip.message = QStringLiteral("Inbox filter");
      o.options = tip;
      auto *menu = new PopupMenu(new IconView(ControlIcon::glyph(59563), 16, &ThemeContext::outlineVariant),
                                 PopupMenuLocation::bottom, style, MenuOpenTrigger::tap, o, row);
      menu->setObjectName(QStringLiteral("inboxFilterTutorial"));
      h->addWidget(menu);
      if (!filterTutorialOpened_[section]) {
        // Set at once and not when the card appears, so that a further redraw does not ask for the
        // card a second time.
        filterTutorialOpened_[section] = true;
        QPointer<PopupMenu> anchor(menu);
        // The zero delay lets build finish first, so the card is not opened on a button whose row
        // is still being put together. A redraw may remove the button before the timer fires,
        // hence the test of both pointers.
        Clock::instance().startTimer(0, menu, [self, anchor, section] {
          if (!anchor || !self)
            return;
          // The card is remembered so that aboutToRebuild can tell whether it is still open; when
          // no card is returned, the old entry stays.
          if (ContextMenu *card = anchor->showPopup())
            self->filterTutorial_[section] = card;
        });
      }
    } else if (openFilter) {
      ZarizoButton *filter = iconButton(ControlIcon::glyph(59563), QStringLiteral("Inbox filter"),
                                        std::nullopt, row, QStringLiteral("inboxFilter"));
      filter->setOnTap(openFilter);
      h->addWidget(filter);
    }
    ZarizoButton *off = iconButton(ControlIcon::close(), QStringLiteral("Disconnect"), std::nullopt, row,
                                   QStringLiteral("disconnect"));
    // The account is captured by value because the parameter refers to an entry in a list local to
    // build, which is gone when the button is tapped.
    off->setOnTap([self, section, a] {
      if (self)
        self->disconnect(section, a);
    });
    h->addWidget(off);
    col->addWidget(row);
  };

  const QList<OAuthEntity> calendars = connectedOf(pref ? pref->calendarOAuths : std::nullopt);
  col->addWidget(SettingsUi::sectionHeader(QStringLiteral("Calendars"), body));
  for (OAuthType type : {OAuthType::google, OAuthType::microsoft}) {
    providerRow(calendarSection, type, OAuthTypeCalendarX::getCalendarOAuthTitle(type));
    // Accounts are drawn beneath their own provider's row, so the list is walked once for each
    // provider. Calendars have no filter, hence the empty second line and the empty callback.
    for (const OAuthEntity &a : calendars)
      if (a.type == type)
        accountRow(calendarSection, a, a.email, QString(), {});
  }

  const QList<OAuthEntity> mails = connectedOf(pref ? pref->mailOAuths : std::nullopt);
  col->addWidget(SettingsUi::sectionHeader(QStringLiteral("Mails"), body));
  const auto mailTypes = user.userMailInboxFilterTypes();
  const auto mailIds = user.userMilInboxFilterLabelIds();
  for (OAuthType type : {OAuthType::google, OAuthType::microsoft}) {
    providerRow(mailSection, type, OAuthTypeMailX::getMailOAuthTitle(type));
    for (const OAuthEntity &a : mails) {
      if (a.type != type)
        continue;
      // The cast goes by number, so the two enums must keep matching values; a reordering in one
      // would show the wrong summary. An account without a stored choice counts as all mail.
      const auto filter = MailNotificationFilterType(int(mailTypes.value(a.email, MailInboxFilterType::all)));
      const QString summary =
          QStringLiteral("Inbox Filter: ") +
          mailNotificationSummary(filter, settings::mailLabelsOf(a.email), mailIds.value(a.email));
      accountRow(mailSection, a, a.email, summary, [a] { openMailInboxFilter(a); });
    }
  }

  const QList<OAuthEntity> chats = connectedOf(pref ? pref->messengerOAuths : std::nullopt);
  col->addWidget(SettingsUi::sectionHeader(QStringLiteral("Chats"), body));
  providerRow(chatSection, OAuthType::slack, OAuthTypeMessengerX::getMessengerOAuthTitle(OAuthType::slack));
  const auto dms = user.userMessageDmInboxFilterTypes();
  const auto channels = user.userMessageChannelInboxFilterTypes();
  for (const OAuthEntity &a : chats) {
    const QString name = a.teamName().value_or(QString());
    // A workspace without a name gets no row.
    if (name.isEmpty())
      continue;
    // Chat filters are looked up by workspace key, not by email as the mail filters are.
    const QString key = workspaceKey(a);
    // The defaults differ: with nothing stored, direct messages count as all and channels as
    // mentions only. These casts also rely on matching enum values.
    const QString description = chatNotificationDescription(
        MessagNotificationFilterType(int(dms.value(key, MessageInboxFilterType::all))),
        MessagNotificationFilterType(int(channels.value(key, MessageInboxFilterType::mentions))));
    accountRow(chatSection, a, name + QStringLiteral(" (") + a.email + QLatin1Char(')'),
               QStringLiteral("Inbox Filter: ") + description, [a] { openMessageInboxFilter(a); });
  }
}

} // namespace zarizo

#include "moc_integration_screen.cpp"
