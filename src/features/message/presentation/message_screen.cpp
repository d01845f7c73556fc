#include "features/message/presentation/message_screen.h"

#include "features/common/sample/sample_state.h"
#include "features/message/presentation/chat_tour.h"
#include "features/preference/domain/fake_local_pref.h"

#include "components/controls/button/accessible_control.h"
#include "components/controls/keyboard/keyboard_shortcut.h"

#include "components/controls/master_detail/list_detail_layout.h"
#include "components/controls/virtual_list/virtual_list_view.h"
#include "config/core/global_notifiers.h"
#include "config/core/providers.h"
#include "config/theme/theme_context.h"
#include "features/common/controls/integration_place_holder.h"
#include "features/common/sample/sample_state.h"
#include "features/common/shell_hooks/main_screen_reactions.h"
#include "features/common/shell_hooks/tab_screens.h"
#include "features/message/application/message_list_controller.h"
#include "features/message/application/message_sample_data.h"
#include "features/message/presentation/chat_icon_button.h"
#include "features/message/presentation/message_list_screen.h"
#include "features/message/presentation/message_payload.h"
#include "features/notification/application/notification_tap.h"
#include "features/preference/application/local_pref_controller.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace zarizo {

namespace {

const bool registered = [] {
  TabScreens::registerScreen(TabType::messages, [](QWidget *parent) { return new MessageScreen(parent); });
  TabScreens::registerReload(TabType::messages, []() -> QCoro::Task<void> {
    if (ProviderContainer *c = currentContainer())
      if (auto controller = c->readIfExists(messageChannelListControllerProvider))
        co_await controller->load();
  });
  TabScreens::registerUnreadCount(TabType::messages, [] {
    int n = 0;
    if (ProviderContainer *c = currentContainer())
      if (auto controller = c->readIfExists(messageChannelListControllerProvider))
        if (const MessageChannelMap *map = controller->state().valueOrNull())
          for (const auto &list : *map)
            for (const MessageChannelEntity &ch : list)
              n += ch.hasUnreadMessage() ? 1 : 0;
    return n;
  });
  return true;
}();

QString idOf(const MessageChannelEntity &c) {
  return c.slackChannel() && c.slackChannel()->id ? *c.slackChannel()->id : QString();
}

bool isDirect(const MessageChannelEntity &c) {
  return !c.isChannel();
}

// One conversation in the list: its mark, its name, and a dot while unread.
class ChannelRow : public QWidget {
public:
  ChannelRow(MessageChannelEntity channel, bool selected, QString teamMark, QWidget *parent = nullptr)
      : QWidget(parent), channel_(std::move(channel)), selected_(selected), teamMark_(std::move(teamMark)) {
    setObjectName(QStringLiteral("ChannelRow"));
    setFixedHeight(30);
    setCursor(Qt::PointingHandCursor);
    AccessibleControl readAs;
    readAs.role = QAccessible::ListItem;
    readAs.name = channel_.customName().value_or(QString());
    readAs.description = channel_.hasUnreadMessage() ? QStringLiteral("Unread") : QString();
    readAs.selected = selected_;
    readAs.press = [this] { pressByClick(this); };
    setAccessibleControl(this, std::move(readAs));
  }
  const MessageChannelEntity &channel() const { return channel_; }
  std::function<void()> onTeamPressed;

protected:
  QRect markRect() const { return QRect(14, (height() - 14) / 2, 14, 14); }
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect r = rect().adjusted(6, 1, -6, -1);
    if (selected_ || hovered_) {
      QColor bg = ThemeContext::outlineVariant();
      bg.setAlphaF(selected_ ? (ThemeContext::isDarkMode() ? 0.12 : 0.08) : 0.05);
      p.setPen(Qt::NoPen);
      p.setBrush(bg);
      p.drawRoundedRect(r, 6, 6);
    }
    const bool unread = channel_.hasUnreadMessage();
    const QColor fg = unread ? ThemeContext::onBackground() : ThemeContext::outlineVariant();
    if (!teamMark_.isEmpty()) {
      // Several workspaces: the workspace's initial on a tile of its own
      // colour, so two workspaces of the same initial still differ.
      const QColor tile = QColor::fromHsv(int(qHash(channel_.teamId()) % 360), 90, 210);
      p.setPen(QPen(ThemeContext::outline(), 1));
      p.setBrush(tile);
      p.drawRoundedRect(QRectF(markRect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
      QFont f = ThemeContext::labelSmall().toFont();
      f.setPixelSize(9);
      f.setBold(true);
      p.setFont(f);
      p.setPen(Qt::white);
      p.drawText(markRect(), Qt::AlignCenter, teamMark_);
    } else {
      ControlIcon::glyph(isDirect(channel_) ? 59419 : 59471)
          .draw(p, QRectF(markRect()), ThemeContext::outlineVariant());
    }
    QFont f = ThemeContext::bodyMedium().toFont();
    f.setBold(unread);
    p.setFont(f);
    p.setPen(fg);
    const int left = markRect().right() + 8;
    const int right = width() - (unread ? 24 : 12);
    p.drawText(
        QRect(left, 0, right - left, height()), Qt::AlignVCenter | Qt::AlignLeft,
        p.fontMetrics().elidedText(channel_.customName().value_or(QString()), Qt::ElideRight, right - left));
    if (unread) {
      p.setPen(Qt::NoPen);
      p.setBrush(ThemeContext::primary());
      p.drawEllipse(QPointF(width() - 16, height() / 2.0), 3, 3);
    }
  }
  void enterEvent(QEnterEvent *) override {
    hovered_ = true;
    update();
  }
  void leaveEvent(QEvent *) override {
    hovered_ = false;
    update();
  }
  void mousePressEvent(QMouseEvent *e) override {
    if (!teamMark_.isEmpty() && markRect().adjusted(-4, -4, 4, 4).contains(e->pos()) && onTeamPressed) {
      onTeamPressed();
      e->accept();
      return;
    }
    e->ignore();
  }

private:
  MessageChannelEntity channel_;
  bool selected_;
  QString teamMark_;
  bool hovered_ = false;
};

// A section's title: its mark, its name in bold and a chevron that folds it.
class SectionHeader : public QWidget {
public:
  SectionHeader(QString title, char32_t glyph, bool expanded, std::function<void()> toggle,
                QWidget *parent = nullptr)
      : QWidget(parent), title_(std::move(title)), glyph_(glyph), expanded_(expanded),
        toggle_(std::move(toggle)) {
    setObjectName(QStringLiteral("SectionHeader"));
    setFixedHeight(34);
    setCursor(Qt::PointingHandCursor);
    // A heading over its conversations, which it folds: not one of them.
    AccessibleControl readAs;
    readAs.role = QAccessible::Heading;
    readAs.name = title_;
    readAs.expanded = expanded_;
    readAs.press = [this] {
      if (toggle_)
        toggle_();
    };
    setAccessibleControl(this, std::move(readAs));
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    ControlIcon::glyph(glyph_).draw(p, QRectF(14, (height() - 14) / 2.0, 14, 14),
                                    ThemeContext::outlineVariant());
    QFont f = ThemeContext::titleSmall().toFont();
    f.setBold(true);
    p.setFont(f);
    p.setPen(ThemeContext::onBackground());
    p.drawText(QRect(36, 0, width() - 72, height()), Qt::AlignVCenter | Qt::AlignLeft, title_);
    p.save();
    const QRectF chevron(width() - 30, (height() - 16) / 2.0, 16, 16);
    p.translate(chevron.center());
    // Folded sections turn their chevron a quarter counter-clockwise.
    if (!expanded_)
      p.rotate(-90);
    p.translate(-chevron.center());
    ControlIcon::glyph(59507).draw(p, chevron, ThemeContext::outlineVariant());
    p.restore();
  }
  void mouseReleaseEvent(QMouseEvent *e) override {
    if (rect().contains(e->pos()) && toggle_)
      toggle_();
  }

private:
  QString title_;
  char32_t glyph_;
  bool expanded_;
  std::function<void()> toggle_;
};

// The tip's button: the menu mark and "Edit channel list" on the primary
// colour.
class TipButton : public QAbstractButton {
public:
  explicit TipButton(QWidget *parent = nullptr) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(30);
    setText(QStringLiteral("Edit channel list"));
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    QColor fill = ThemeContext::primary();
    if (isDown())
      fill = fill.darker(115);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), 6, 6);
    QFont f = ThemeContext::labelLarge().toFont();
    f.setBold(true);
    const QFontMetrics fm(f);
    const int textW = fm.horizontalAdvance(text());
    const int left = (width() - (16 + 6 + textW)) / 2;
    ControlIcon::glyph(59424).draw(p, QRectF(left, (height() - 16) / 2.0, 16, 16), ThemeContext::onPrimary());
    p.setFont(f);
    p.setPen(ThemeContext::onPrimary());
    p.drawText(QRect(left + 22, 0, textW + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
  }
};

std::optional<LocalPrefEntity> preferencesOr(const MessageChannelListEnv &env) {
  if (auto p = env.preferences())
    return p;
  if (!env.user().isSignedIn())
    return fakeLocalPref();
  return std::nullopt;
}

} // namespace

QString messageControlMenuTitle(MessageControlMenuType type) {
  switch (type) {
  case MessageControlMenuType::editChannelList:
    return QStringLiteral("Edit channel lists");
  case MessageControlMenuType::manageIntegrations:
    return QStringLiteral("Manage Integrations");
  }
  return {};
}

namespace {
std::function<void(MessageControlMenuType)> &settingsOpener() {
  static std::function<void(MessageControlMenuType)> opener;
  return opener;
}
} // namespace

void MessageScreen::setSettingsOpener(std::function<void(MessageControlMenuType)> opener) {
  settingsOpener() = std::move(opener);
}

void MessageScreen::openSettings(MessageControlMenuType type) {
  if (settingsOpener())
    settingsOpener()(type);
}

MessageScreen::MessageScreen(QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("MessageScreen"));
  ProviderContainer *c = currentContainer();
  env_ = MessageChannelListEnv::withDefaults({}, c);
  auto *stack = new QStackedLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);

  const std::optional<LocalPrefEntity> prefs = preferencesOr(env_);
  const bool linked = prefs && !prefs->messengerOAuths.value_or(QList<OAuthEntity>()).isEmpty();
  if (!linked) {
    placeholder_ = IntegrationPlaceHolder::forTab(TabType::messages, this);
    stack->addWidget(placeholder_);
    return;
  }
  if (c) {
    subscriptions_.push_back(
        c->listen(messageChannelListControllerProvider,
                  [this](const MessageChannelListState &, const MessageChannelListState &) {
                    refresh();
                    TabScreens::notifyUnreadCountChanged();
                  }));
    channels_ = c->read(messageChannelListControllerProvider);
    if (!channels_->isSignedIn()) {
      // The sample conversations name their people; the rows show them.
      message_sample::shareSampleMembers();
    }
  }

  // The bar above the list: the title, the search and Read All.
  auto *bar = new QWidget();
  bar->setObjectName(QStringLiteral("MessageScreenBar"));
  bar->setFixedHeight(44);
  auto *barRow = new QHBoxLayout(bar);
  barRow->setContentsMargins(12, 0, 8, 0);
  barRow->setSpacing(4);
  auto *title = new QLabel(QStringLiteral("Chat"), bar);
  title->setObjectName(QStringLiteral("ChatTitle"));
  title->setFont(ThemeContext::titleMedium().toFont());
  title_ = title;
  search_ = new QLineEdit(bar);
  search_->setObjectName(QStringLiteral("ChannelSearch"));
  search_->setPlaceholderText(QStringLiteral("Search"));
  search_->setClearButtonEnabled(true);
  search_->hide();
  auto *menuButton = new IconButton(59424, QStringLiteral("Chat settings"), bar);
  menuButton->setObjectName(QStringLiteral("ChatSettingsButton"));
  connect(menuButton, &QAbstractButton::clicked, this, [menuButton] {
    QMenu menu(menuButton);
    for (const auto type :
         {MessageControlMenuType::editChannelList, MessageControlMenuType::manageIntegrations})
      menu.addAction(messageControlMenuTitle(type), [type] { MessageScreen::openSettings(type); });
    menu.exec(menuButton->mapToGlobal(QPoint(0, menuButton->height())));
  });
  // Both entries open the settings window, which needs a signed-in user.
  menuButton->setVisible(channels_ && channels_->isSignedIn());
  auto *searchButton = new IconButton(59561, QStringLiteral("Search channels (Ctrl+F)"), bar);
  searchButton->setFocusPolicy(Qt::TabFocus);
  searchButton->setObjectName(QStringLiteral("ChatSearchButton"));
  readAll_ = new IconButton(59565, QStringLiteral("Read All"), bar);
  barRow->addWidget(title, 1);
  barRow->addWidget(search_, 1);
  barRow->addWidget(menuButton);
  barRow->addWidget(searchButton);
  barRow->addWidget(readAll_);
  connect(searchButton, &QAbstractButton::clicked, this, [this] {
    if (search_->isHidden())
      startSearch();
    else
      stopSearch();
  });
  connect(search_, &QLineEdit::textChanged, this, [this] { refresh(); });
  search_->installEventFilter(this);
  connect(readAll_, &QAbstractButton::clicked, this, [this] {
    auto t = readAll();
    Q_UNUSED(t);
  });

  ListDetailLayoutOptions o;
  o.breakpoint = 552;
  o.masterWidth = prefs->messageChannelWidth.value_or(220);
  o.minWidth = 200;
  o.maxWidth = 280;
  o.masterTitle = bar;
  o.showMasterDivider = true;
  o.masterTopSpace = 0;
  o.estimatedRowHeight = 30;
  o.masterBackgroundColor = &ThemeContext::surface;
  o.detailsBackgroundColor = &ThemeContext::background;
  std::weak_ptr<int> alive = alive_;
  o.onResize = [this, alive](double w) {
    if (!alive.expired())
      onListResize(w);
  };
  o.onSelect = [this, alive](const QString &id) {
    if (alive.expired())
      return;
    if (const auto channel = find(id); channel && openId_ != id) {
      openId_ = id;
      if (ProviderContainer *c = currentContainer())
        c->read(messageSelectedProvider)
            ->select(TabType::messages, MessageSelectedEntity{*channel, std::nullopt, std::nullopt});
      ContextSwitchRecorder::current().onOpenMessageChannel();
    }
  };
  o.onClose = [this, alive] {
    if (alive.expired())
      return;
    openId_.reset();
    if (ProviderContainer *c = currentContainer())
      c->read(messageSelectedProvider)->select(TabType::messages, std::nullopt);
  };
  flow_ = new ListDetailLayout(std::move(o), this);
  flow_->list()->setAccessibleName(QStringLiteral("Conversations"));
  stack->addWidget(flow_);
  // The neighbours work wherever the focus is in the tab, the inputs too,
  // and only while the chat tab is the current one.
  KeyboardShortcutOptions keys;
  keys.tabType = TabType::messages;
  keys.bypassTextField = true;
  keys.onKeyDown = [this](const KeyEvent &) { return onNeighbourKeys(KeyRegistry::instance().heldKeys()); };
  keys_ = new KeyboardShortcut(this, keys);
  // Ctrl+F and R wait while a text field is typed in.
  KeyboardShortcutOptions plain;
  plain.tabType = TabType::messages;
  plain.onKeyDown = [this](const KeyEvent &) { return onTabKeys(KeyRegistry::instance().heldKeys()); };
  plainKeys_ = new KeyboardShortcut(this, plain);
  refresh();
  subscriptions_.push_back(pendingNotificationPayload().listen([this, alive](const auto &, const auto &) {
    if (!alive.expired())
      checkPayloadThenAction();
  }));
  subscriptions_.push_back(isGuideOn().listen([this, alive](const auto &, const auto &) {
    if (!alive.expired())
      onGuideOnListener();
  }));
  // The tab opens at its first conversation, so a new reader sees messages.
  QTimer::singleShot(0, this, [this, alive] {
    if (alive.expired())
      return;
    checkPayloadThenAction();
    onGuideOnListener();
    if (openId_)
      return;
    // The conversation open last time, else the first one listed.
    if (const auto prefs = preferencesOr(env_); prefs && prefs->lastOpenedChatChannelId)
      if (const auto last = find(*prefs->lastOpenedChatChannelId); last && openDetails(*last))
        return;
    if (const auto first = neighbourChannelId(lists_, std::nullopt, true))
      if (const auto channel = find(*first))
        openDetails(*channel);
  });
}

MessageScreen::~MessageScreen() {
  alive_.reset();
  if (widthTimer_)
    Clock::instance().cancelTimer(*widthTimer_);
}

MessageScreenFilter MessageScreen::filter() const {
  MessageScreenFilter f;
  const UserEntity user = env_.user();
  f.excludedChannelIds = user.userExcludedChannelIds();
  f.searchText = search_ ? search_->text() : QString();
  f.teamFilter = teamFilter_;
  f.unreadChannelsOnly = user.showUnreadChannelsOnly.value_or(false);
  f.unreadDmsOnly = user.showUnreadDmsOnly.value_or(false);
  f.sort = user.sortChannelType.value_or(SortChannelType::alphabetically);
  f.openChannelId = openId_;
  return f;
}

std::optional<MessageChannelEntity> MessageScreen::find(const QString &id) const {
  if (!channels_)
    return std::nullopt;
  if (const MessageChannelMap *map = channels_->state().valueOrNull())
    for (const auto &list : *map)
      for (const MessageChannelEntity &c : list)
        if (idOf(c) == id)
          return c;
  return std::nullopt;
}

void MessageScreen::refresh() {
  if (!channels_ || !flow_)
    return;
  const MessageChannelMap *map = channels_->state().valueOrNull();
  lists_ = buildMessageScreenLists(MessageChannelListController::inAccountOrder(
                                       map ? *map : MessageChannelMap(), channels_->chatAccounts()),
                                   filter());
  readAll_->setVisible(!lists_.unread.isEmpty());
  rebuildItems();
}

void MessageScreen::rebuildItems() {
  const MessageChannelMap *map = channels_->state().valueOrNull();
  const bool several = map && map->size() > 1;
  std::weak_ptr<int> alive = alive_;
  std::vector<ListDetailEntry> items;
  auto header = [&](const QString &id, bool channels) {
    ListDetailEntry e;
    e.id = id;
    e.builder = [this, channels](bool) { return buildHeader(channels); };
    e.onTap = [] {};
    items.push_back(std::move(e));
  };
  auto rows = [&](const QList<MessageChannelEntity> &list) {
    for (const MessageChannelEntity &channel : list) {
      ListDetailEntry e;
      e.id = idOf(channel);
      e.builder = [this, channel, several](bool selected) { return buildRow(channel, selected, several); };
      e.detailsBuilder = [this, alive, channel](QWidget *parent, bool, std::function<void()>) -> QWidget * {
        if (alive.expired())
          return nullptr;
        MessageListScreenOptions lo;
        lo.tab = TabType::messages;
        lo.channel = channel;
        lo.onMoveToChannel = [this, alive](const QString &id) {
          if (!alive.expired())
            moveToChannel(id);
        };
        lo.onClose = [this, alive] {
          if (!alive.expired())
            closeDetails();
        };
        lo.onKeyDown = [this, alive](QKeyEvent *e) { return !alive.expired() && onKeyDown(e); };
        auto *screen = new MessageListScreen(std::move(lo), parent);
        detail_ = screen;
        return screen;
      };
      items.push_back(std::move(e));
    }
  };
  header(QStringLiteral("channels_list_title"), true);
  if (channelsExpanded_ && showsTip()) {
    ListDetailEntry tip;
    tip.id = QStringLiteral("edit_channel_list_tutorial");
    tip.builder = [this](bool) { return buildTip(); };
    tip.onTap = [] {};
    items.push_back(std::move(tip));
  }
  if (channelsExpanded_)
    rows(lists_.channels);
  header(QStringLiteral("dm_list_title"), false);
  if (dmsExpanded_)
    rows(lists_.dms);
  ListDetailEntry bottom;
  bottom.id = QStringLiteral("bottom_margin");
  bottom.builder = [](bool) {
    auto *w = new QWidget();
    w->setFixedHeight(24);
    return w;
  };
  bottom.onTap = [] {};
  items.push_back(std::move(bottom));
  flow_->setItems(std::move(items));
}

QWidget *MessageScreen::buildHeader(bool channels) {
  std::weak_ptr<int> alive = alive_;
  return new SectionHeader(
      channels ? QStringLiteral("Channels") : QStringLiteral("DMs"), channels ? 59471 : 59419,
      channels ? channelsExpanded_ : dmsExpanded_, [this, alive, channels] {
        if (alive.expired())
          return;
        // Rebuilt after the press ends, never under the row being pressed.
        QTimer::singleShot(0, this, [this, alive, channels] {
          if (alive.expired())
            return;
          (channels ? channelsExpanded_ : dmsExpanded_) = !(channels ? channelsExpanded_ : dmsExpanded_);
          rebuildItems();
        });
      });
}

QWidget *MessageScreen::buildRow(const MessageChannelEntity &channel, bool selected, bool severalTeams) {
  QString mark;
  if (severalTeams) {
    const auto team = channels_->teams().value(channel.teamId());
    const QString name = team.name().value_or(QString());
    mark = name.isEmpty() ? QStringLiteral("#") : name.left(1).toUpper();
  }
  auto *row = new ChannelRow(channel, selected, mark);
  std::weak_ptr<int> alive = alive_;
  const QString team = channel.teamId();
  row->onTeamPressed = [this, alive, team] {
    if (alive.expired())
      return;
    QTimer::singleShot(0, this, [this, alive, team] {
      if (!alive.expired())
        setTeamFilter(team);
    });
  };
  return row;
}

// The chat steps of the tour show the sample conversation; one hidden by
// the filters stays closed.
void MessageScreen::onGuideOnListener() {
  const std::optional<QString> step = isGuideOn().value();
  if (step != QLatin1String(chat_tour::tabStep) && step != QLatin1String(chat_tour::createTaskStep))
    return;
  if (const auto channel = find(QLatin1String(chat_tour::channelId)))
    openDetails(*channel);
}

bool MessageScreen::openDetails(const MessageChannelEntity &channel) {
  if (!flow_)
    return false;
  const QString id = idOf(channel);
  if (isDirect(channel) ? !dmsExpanded_ : !channelsExpanded_) {
    (isDirect(channel) ? dmsExpanded_ : channelsExpanded_) = true;
    rebuildItems();
  }
  if (openId_ == id && flow_->selectedItem())
    return true;
  return flow_->openDetails(id);
}

void MessageScreen::moveToChannel(const QString &channelId) {
  std::weak_ptr<int> alive = alive_;
  QTimer::singleShot(0, this, [this, alive, channelId] {
    if (alive.expired())
      return;
    if (const auto channel = find(channelId))
      openDetails(*channel);
  });
}

void MessageScreen::closeDetails() {
  if (flow_)
    flow_->closeDetails();
}

void MessageScreen::setSearchText(const QString &text) {
  if (search_)
    search_->setText(text);
}

void MessageScreen::setTeamFilter(const QString &teamId) {
  teamFilter_ = teamId;
  if (search_ && !teamId.isEmpty()) {
    search_->show();
    const auto team = channels_ ? channels_->teams().value(teamId) : MessageTeamEntity();
    search_->setPlaceholderText(QStringLiteral("Search in ") + team.name().value_or(teamId));
  }
  refresh();
}

bool MessageScreen::onNeighbourKeys(const LogicalKeyList &held) {
  for (const bool next : {true, false}) {
    const LogicalKeyList combination{LogicalKeyboardKey::alt(),
                                     next ? LogicalKeyboardKey::arrowDown() : LogicalKeyboardKey::arrowUp()};
    if (!KeyboardShortcutX::combinationMatches(combination, held))
      continue;
    const auto id = neighbourChannelId(lists_, openId_, next);
    const auto channel = id ? find(*id) : std::nullopt;
    return channel && openDetails(*channel);
  }
  return false;
}

bool MessageScreen::onKeyDown(QKeyEvent *event) {
  const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
  if (mods == Qt::AltModifier && (event->key() == Qt::Key_Down || event->key() == Qt::Key_Up)) {
    const auto next = neighbourChannelId(lists_, openId_, event->key() == Qt::Key_Down);
    if (!next)
      return false;
    if (const auto channel = find(*next))
      return openDetails(*channel);
  }
  return false;
}

void MessageScreen::startSearch() {
  if (!search_)
    return;
  search_->show();
  title_->hide();
  search_->setFocus();
}

void MessageScreen::stopSearch() {
  if (!search_)
    return;
  teamFilter_.clear();
  search_->setPlaceholderText(QStringLiteral("Search"));
  search_->clearFocus();
  setSearchText(QString());
  search_->hide();
  title_->show();
  refresh();
}

bool MessageScreen::onTabKeys(const LogicalKeyList &held) {
  if (!flow_)
    return false;
  if (KeyboardShortcutX::combinationMatches(
          {LogicalKeyboardKey::meta(), LogicalKeyboardKey::character(QLatin1Char('f'))}, held)) {
    startSearch();
    return true;
  }
  if (KeyboardShortcutX::combinationMatches({LogicalKeyboardKey::character(QLatin1Char('r'))}, held) &&
      !lists_.unread.isEmpty()) {
    auto t = readAll();
    Q_UNUSED(t);
    return true;
  }
  return false;
}

bool MessageScreen::showsTip() const {
  const auto prefs = preferencesOr(env_);
  return prefs && !prefs->isMessageIntegrationTutorialCompleted.value_or(false);
}

QWidget *MessageScreen::buildTip() {
  auto *card = new QWidget();
  card->setObjectName(QStringLiteral("EditChannelListTip"));
  auto *column = new QVBoxLayout(card);
  column->setContentsMargins(12, 6, 12, 10);
  column->setSpacing(8);
  auto *text = new QLabel(QStringLiteral("Edit channel list"), card);
  text->setAlignment(Qt::AlignCenter);
  text->setFont(ThemeContext::bodyMedium().toFont());
  column->addWidget(text);
  auto *button = new TipButton(card);
  button->setObjectName(QStringLiteral("EditChannelListButton"));
  column->addWidget(button);
  std::weak_ptr<int> alive = alive_;
  connect(button, &QAbstractButton::clicked, this, [this, alive] {
    MessageScreen::openSettings(MessageControlMenuType::editChannelList);
    if (alive.expired())
      return;
    // Once the list was edited, the tip is gone for good.
    if (ProviderContainer *c = currentContainer())
      if (auto prefs = c->readIfExists(localPrefControllerProvider))
        [](std::shared_ptr<LocalPrefController> prefs) -> QCoro::Task<void> {
          auto setting = prefs->set({.isMessageIntegrationTutorialCompleted = true});
          co_await setting;
        }(prefs);
    QTimer::singleShot(0, this, [this, alive] {
      if (!alive.expired())
        rebuildItems();
    });
  });
  tip_ = card;
  return card;
}

bool MessageScreen::eventFilter(QObject *watched, QEvent *event) {
  // Escape alone leaves the search; other keys go on to the field.
  if (watched == search_ && event->type() == QEvent::KeyPress) {
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() == Qt::Key_Escape && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
        !key->isAutoRepeat()) {
      stopSearch();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void MessageScreen::keyPressEvent(QKeyEvent *event) {
  if (event->type() == QEvent::KeyPress && search_ && search_->hasFocus() && event->key() == Qt::Key_Escape &&
      (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && !event->isAutoRepeat()) {
    stopSearch();
    return;
  }
  if (onKeyDown(event))
    return;
  QWidget::keyPressEvent(event);
}

QCoro::Task<void> MessageScreen::readAll() {
  if (readingAll_ || !channels_)
    co_return;
  readingAll_ = true;
  readAll_->setBusy(true);
  std::weak_ptr<int> alive = alive_;
  if (channels_->isSignedIn())
    for (const auto &[id, at] : readAllCursors(lists_.unread))
      channels_->setReadCursor(id, at);
  // A second press within the next seconds does nothing.
  co_await delay(3000, nullptr);
  if (alive.expired())
    co_return;
  readingAll_ = false;
  readAll_->setBusy(false);
}

QList<QPair<QString, QDateTime>> MessageScreen::readAllCursors(const QList<MessageChannelEntity> &unread) {
  // Read as of the conversation's own last activity, not of now: a message
  // that arrives meanwhile stays unread.
  QList<QPair<QString, QDateTime>> out;
  for (const MessageChannelEntity &c : unread)
    if (const auto &slack = c.slackChannel(); slack && slack->id && slack->lastUpdated)
      out.append({*slack->id, *slack->lastUpdated});
  return out;
}

void MessageScreen::checkPayloadThenAction() {
  const auto pending = pendingNotificationPayload().value();
  if (!pending || !payloadIsForScreen(*pending, true) ||
      pending->value(QStringLiteral("type")) != QLatin1String("slack"))
    return;
  const auto channel = find(pending->value(QStringLiteral("channelId")));
  if (!channel)
    return;
  openDetails(*channel);
  if (pending->value(QStringLiteral("messageId")).isEmpty())
    pendingNotificationPayload().setValue(std::nullopt);
}

void MessageScreen::onListResize(double width) {
  if (widthTimer_)
    Clock::instance().cancelTimer(*widthTimer_);
  widthTimer_ = Clock::instance().startTimer(listWidthSaveMs, this, [this, width] {
    widthTimer_.reset();
    if (ProviderContainer *c = currentContainer())
      if (auto prefs = c->readIfExists(localPrefControllerProvider))
        [](std::shared_ptr<LocalPrefController> prefs, double width) -> QCoro::Task<void> {
          auto setting = prefs->set({.messageChannelWidth = width});
          co_await setting;
        }(prefs, width);
  });
}

} // namespace zarizo

#include "moc_message_screen.cpp"
