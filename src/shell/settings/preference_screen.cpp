#include "shell/settings/preference_screen.h"

#include "components/controls/button/zarizo_button.h"
#include "components/controls/control_icon/control_icon.h"
#include "components/controls/keyboard/focus_ring.h"
#include "components/controls/keyboard/logical_keyboard_key.h"
#include "components/controls/master_detail/list_detail_layout.h"
#include "components/controls/overlay_host/overlay_layer.h"
#include "components/controls/zoom/zoom_factor.h"
#include "config/core/global_notifiers.h"
#include "config/core/providers.h"
#include "config/theme/theme_context.h"
#include "features/auth/application/auth_controller.h"
#include "features/common/controls/zarizo_app_bar.h"
#include "features/common/utils/external_launch.h"
#include "features/common/utils/popup_dialog.h"
#include "features/preference/application/local_pref_controller.h"
#include "platform/async/clock.h"
#include "platform/state/provider_container.h"
#include "shell/settings/general_pref_screen.h"
#include "shell/settings/integration_screen.h"
#include "shell/settings/mail_chat_pref_screens.h"
#include "shell/settings/notification_pref_screen.h"
#include "shell/settings/settings_access.h"
#include "shell/settings/settings_services.h"
#include "shell/settings/settings_widgets.h"
#include "shell/settings/url_viewer.h"
#include "shell/settings/user_pref_screens.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace zarizo {

namespace {
int g_openCount = 0;

bool anyNeedsReauth(const LocalPrefEntity *pref) {
  if (!pref)
    return false;
  for (const auto *list : {&pref->calendarOAuths, &pref->mailOAuths, &pref->messengerOAuths})
    if (*list)
      for (const OAuthEntity &a : **list)
        if (a.needReAuth.value_or(false))
          return true;
  return false;
}

// The error-coloured alert badge of the integrations entry.
class AlertBadge : public QWidget {
public:
  explicit AlertBadge(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("reauthBadge"));
    setFixedSize(16, 16);
    auto *icon = new IconView(ControlIcon::glyph(59613), 12, &ThemeContext::onError, this);
    icon->setGeometry(2, 2, 12, 12);
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ThemeContext::error());
    p.drawEllipse(rect());
  }
};

// Marks the rows of the page list.
constexpr const char *kEntryRowProperty = "zarizoPreferenceEntry";

ZarizoButton *legalLink(const QString &text, const QString &path, QWidget *parent) {
  ZarizoButtonStyle style;
  style.padding = EdgeInsets::symmetric(8, 6);
  style.backgroundColor = ThemeContext::scrim();
  style.borderRadius = CornerRadii::circular(4);
  style.cursor = Qt::PointingHandCursor;
  auto *b = new ZarizoButton(style, ZarizoButtonAnimationType::scale, parent);
  b->setObjectName(QStringLiteral("legal_") + path.mid(1));
  b->setFocusPolicy(Qt::TabFocus);
  b->setLabel(text, ThemeContext::bodyMedium(), &ThemeContext::onBackground);
  b->setOnTap([path] {
    if (const std::optional<QUrl> url = websitePage(path))
      Utils::launchUrlExternal(url->toString());
  });
  return b;
}

} // namespace

bool isPreferenceScreenOpen() {
  return g_openCount > 0;
}

PreferenceScreen::PreferenceScreen(std::optional<PreferenceScreenType> initialType,
                                   QScrollBar *scrollController, QWidget *parent)
    : QWidget(parent), initialType_(initialType), scrollController_(scrollController) {
  setObjectName(QString::fromLatin1(Utils::preferenceScreenKey));
  ++g_openCount;
  startType_ = preferenceStartType(initialType_, tabNotifier().value());
  listed_ = listedPreferenceTypes(settings::pref());
  needsReauth_ = anyNeedsReauth(settings::pref());
  updateMoneyString();

  ListDetailLayoutOptions o;
  o.breakpoint = 520;
  o.masterWidth = 180;
  o.minWidth = 180;
  o.maxWidth = 180;
  o.resizable = false;
  o.initialIndex = preferenceInitialIndex(startType_, listed_);
  o.masterBackgroundColor = &ThemeContext::outline;
  o.detailsBackgroundColor = &ThemeContext::outline;
  o.appBarSize = DetailBarSize::small;
  o.showMasterDivider = true;
  o.estimatedRowHeight = 40;
  // Each row's margin round its box: kept by the list, so that the row is
  // its box alone, with no widget inside it to hold the margin.
  o.rowInsets = QMargins(8, 2, 8, 2);
  o.buildRowsWhenShown = true;
  std::weak_ptr<int> alive = alive_;
  ZarizoAppBarButton close;
  close.key = QStringLiteral("preferenceClose");
  close.icon = ControlIcon::close();
  close.onTap = [this, alive] {
    if (!alive.expired())
      OverlayRoute::maybePopOf(this);
  };
  ZarizoButtonOptions closeKeys;
  closeKeys.shortcuts = {
      ZarizoButtonKeyboardShortcut{QStringLiteral("Close"), {LogicalKeyboardKey::escape()}}};
  closeKeys.tooltipLocation = ZarizoButtonTooltipLocation::right;
  close.options = closeKeys;
  o.masterTitle = new ZarizoAppBar({close}, QStringLiteral("Preference"), {});
  if (auto *closeButton = o.masterTitle->findChild<ZarizoButton *>(QStringLiteral("preferenceClose")))
    closeButton->setFocusPolicy(Qt::TabFocus);
  o.onOpened = [this, alive](const QString &id) {
    if (alive.expired())
      return;
    // The rows' arrows follow the selection.
    Clock::instance().startTimer(0, this, [this, alive, id] {
      if (alive.expired())
        return;
      // The keys on the list go with the page they open (the arrows move
      // the selection): to the row of the page now shown. So do the keys
      // on any other control of the window while the keyboard is in use,
      // as the arrows open pages wherever the keys are: the ring then
      // shows on the row they act on.
      const QWidget *focused = QApplication::focusWidget();
      const bool onList = focused && (focused->property(kEntryRowProperty).toBool() ||
                                      (isAncestorOf(focused) && FocusRing::shownOn(focused)));
      rebuildEntries();
      if (onList)
        for (QWidget *row : layout_->findChildren<QWidget *>(id))
          if (row->property(kEntryRowProperty).toBool() && row->isVisible())
            row->setFocus(Qt::OtherFocusReason);
    });
  };
  layout_ = new ListDetailLayout(std::move(o), this);
  // The rows take the keys, each showing its ring; the list around them is
  // no stop of its own.
  layout_->list()->setFocusPolicy(Qt::NoFocus);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(layout_);
  rebuildEntries();

  // The legal links float over the list's lower left corner.
  buildLinks();

  if (ProviderContainer *c = currentContainer())
    subscriptions_.push_back(
        c->listen(localPrefControllerProvider,
                  [this, alive](const AsyncValue<LocalPrefEntity> &, const AsyncValue<LocalPrefEntity> &) {
                    if (alive.expired())
                      return;
                    const LocalPrefEntity *pref = settings::pref();
                    const auto listed = listedPreferenceTypes(pref);
                    const bool reauth = anyNeedsReauth(pref);
                    updateMoneyString();
                    if (listed != listed_ || reauth != needsReauth_) {
                      listed_ = listed;
                      needsReauth_ = reauth;
                      rebuildEntries();
                    }
                  }));
  if (ValueNotifier<double> *hours = settingsServices().savedHours)
    subscriptions_.push_back(hours->listen([this, alive](const double &, const double &) {
      if (!alive.expired())
        updateMoneyString();
    }));
  ThemeContext::onChanged(this, [this, alive] {
    if (alive.expired())
      return;
    rebuildEntries();
    buildLinks();
  });
  // The first page opens after the first frame.
  Clock::instance().startTimer(0, this, [this, alive] {
    if (alive.expired())
      return;
    const int index = preferenceInitialIndex(startType_, listed_);
    layout_->openDetails(PreferenceScreenTypeX::name(listed_[std::size_t(index)]));
    // The keys the window took as it opened come in here, where Tab walks
    // the window in its own order (Escape still reaches the window).
    if (QWidget *focused = QApplication::focusWidget(); focused && focused->isAncestorOf(this))
      setFocus(Qt::OtherFocusReason);
  });
}

void PreferenceScreen::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  placeLinks();
}

QList<QWidget *> PreferenceScreen::tabStops() const {
  const auto isStop = [](const QWidget *w) {
    return (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isEnabled() && w->isVisible() &&
           !w->focusProxy();
  };
  const auto top = [this](const QWidget *w) { return w->mapTo(this, QPoint()); };
  // The page list's rows top to bottom (a row made anew comes late in the
  // focus chain), then the page's controls as the page lays them out in the
  // chain, then the rest of the window (Close, the legal links) top left to
  // bottom right.
  QList<QWidget *> rows, page, rest;
  const QWidget *details = layout_ ? layout_->detailsArea() : nullptr;
  int guard = 0;
  for (QWidget *w = nextInFocusChain(); w && w != this && guard < 10000; w = w->nextInFocusChain(), ++guard) {
    if (!isAncestorOf(w) || !isStop(w))
      continue;
    if (w->property(kEntryRowProperty).toBool())
      rows << w;
    else if (details && details->isAncestorOf(w))
      page << w;
    else
      rest << w;
  }
  std::stable_sort(rows.begin(), rows.end(), [&](QWidget *a, QWidget *b) { return top(a).y() < top(b).y(); });
  std::stable_sort(rest.begin(), rest.end(), [&](QWidget *a, QWidget *b) {
    const QPoint pa = top(a), pb = top(b);
    return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
  });
  return rows + page + rest;
}

bool PreferenceScreen::focusNextPrevChild(bool next) {
  const QList<QWidget *> stops = tabStops();
  if (stops.isEmpty())
    return QWidget::focusNextPrevChild(next);
  // From a widget that is no stop (the window's card after a click) the
  // keys start at the first stop, or at the last going back.
  QWidget *focused = QApplication::focusWidget();
  int at = int(stops.indexOf(focused));
  const int count = int(stops.size());
  // After a click on a row the keys go on from that row.
  if (at < 0 && !clickedRow_.isEmpty())
    for (int i = 0; i < count; ++i)
      if (stops[i]->property(kEntryRowProperty).toBool() && stops[i]->objectName() == clickedRow_)
        at = i;
  clickedRow_.clear();
  const int to = at < 0 ? (next ? 0 : count - 1) : (at + (next ? 1 : count - 1)) % count;
  stops[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  return true;
}

void PreferenceScreen::buildLinks() {
  // Made again in the colours of a new theme. Each is the window's own
  // child, placed by the window: a row of its own around them would be one
  // more widget to style and show.
  qDeleteAll(links_);
  links_ = {legalLink(QStringLiteral("Terms"), QStringLiteral("/terms"), this),
            legalLink(QStringLiteral("Privacy"), QStringLiteral("/privacy"), this)};
  const bool shown = websitePage(QStringLiteral("/terms")).has_value();
  for (QWidget *link : std::as_const(links_)) {
    link->adjustSize();
    link->setVisible(shown);
    link->raise();
  }
  placeLinks();
}

void PreferenceScreen::placeLinks() {
  // In a row over the list's lower left corner, 12 in from both edges and
  // 8 apart, as tall as the tallest, each centred down the row.
  int tallest = 0;
  for (const QWidget *link : std::as_const(links_))
    tallest = std::max(tallest, link->height());
  int x = 12;
  for (QWidget *link : std::as_const(links_)) {
    link->move(x, height() - 12 - tallest + (tallest - link->height()) / 2);
    x += link->width() + 8;
  }
}

PreferenceScreen::~PreferenceScreen() {
  alive_.reset();
  subscriptions_.clear();
  --g_openCount;
}

void PreferenceScreen::updateMoneyString() {
  ValueNotifier<double> *hours = settingsServices().savedHours;
  const QString text = preferenceMoneyString(hours ? hours->value() : 0, settings::pref());
  if (text == moneyString_)
    return;
  moneyString_ = text;
}

bool PreferenceScreen::open(PreferenceScreenType type) {
  return layout_ && layout_->openDetails(PreferenceScreenTypeX::name(type));
}

QWidget *PreferenceScreen::detailsFor(PreferenceScreenType type, SettingsPageContext context,
                                      QWidget *parent) {
  switch (type) {
  case PreferenceScreenType::general:
    return new GeneralPrefScreen(std::move(context), parent);
  case PreferenceScreenType::home:
    return new HomePrefScreen(std::move(context), parent);
  case PreferenceScreenType::calendar:
    return new CalendarPrefScreen(std::move(context), parent);
  case PreferenceScreenType::mail:
    return new MailPrefScreen(std::move(context), parent);
  case PreferenceScreenType::chat:
    return new ChatPrefScreen(std::move(context), parent);
  case PreferenceScreenType::integration:
    return new IntegrationScreen(std::move(context), parent);
  case PreferenceScreenType::notification:
    return new NotificationPrefScreen(std::move(context), parent);
  case PreferenceScreenType::privacy:
    return new LegalPageScreen(PreferenceScreenTypeX::getTitle(type), QStringLiteral("/privacy"),
                               std::move(context), parent);
  case PreferenceScreenType::terms:
    return new LegalPageScreen(PreferenceScreenTypeX::getTitle(type), QStringLiteral("/terms"),
                               std::move(context), parent);
  case PreferenceScreenType::saved:
    if (settingsServices().savedPage) {
      QPointer<QWidget> where(parent);
      return settingsServices().savedPage(parent, [where] {
        if (!where)
          return;
        if (const auto scope = ListDetailLayoutScope::of(where); scope && scope->closeDetails)
          scope->closeDetails();
      });
    }
    [[fallthrough]];
  default:
    // Pages not made yet show their frame only.
    return new SettingsPage(PreferenceScreenTypeX::getTitle(type), std::move(context), parent);
  }
}

QWidget *PreferenceScreen::buildRow(int index, PreferenceScreenType type, bool selected) {
  const ThemedColor::Role role =
      PreferenceScreenTypeX::isTertiary(type) ? &ThemeContext::tertiary : &ThemeContext::outlineVariant;
  const QColor color = role();
  const std::optional<char32_t> glyph = PreferenceScreenTypeX::icon(type);
  const QString text = PreferenceScreenTypeX::getTitle(type, moneyString_);
  QWidget *content = nullptr;
  if (type == PreferenceScreenType::integration && needsReauth_) {
    auto *row = new QWidget;
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    if (glyph)
      h->addWidget(new IconView(ControlIcon::glyph(*glyph), 16, color, row));
    h->addWidget(SettingsUi::label(text, ThemeContext::titleSmall(), color, row), 1);
    h->addWidget(new AlertBadge(row));
    content = row;
  }

  ZarizoButtonStyle style;
  // The list is 180 wide and not resizable; the row fills it but the
  // margin the list keeps round it.
  style.width = 164;
  style.height = 36;
  style.padding = EdgeInsets::symmetric(12, 0);
  style.borderRadius = CornerRadii::circular(8);
  style.alignment = Qt::AlignLeft | Qt::AlignVCenter;
  auto *button = new ZarizoButton(style, ZarizoButtonAnimationType::scale);
  button->setObjectName(QStringLiteral("pref_") + PreferenceScreenTypeX::name(type));
  button->setFocusPolicy(Qt::TabFocus);
  button->setProperty(kEntryRowProperty, true);
  if (content) {
    button->setChild(content);
  } else {
    // The icon, 8 from the title, and the title, drawn by the button.
    std::optional<LabelMark> icon;
    if (glyph)
      icon = LabelMark{ControlIcon::glyph(*glyph), role, zoomedPx(16), 8};
    button->setLabel(text, ThemeContext::titleSmall(), role, icon);
  }
  button->setSelected(selected);

  const std::vector<PreferenceEntryKeys> keys =
      preferenceEntryKeys(int(listed_.size()), layout_ ? layout_->selectedIndex() : std::nullopt);
  ZarizoButtonOptions options;
  // Beside the row the tip would lie over the page's labels: it goes under
  // the pointer, within the list.
  options.tooltipLocation = ZarizoButtonTooltipLocation::belowPointer;
  if (index < int(keys.size()) && keys[std::size_t(index)].digit) {
    ZarizoButtonKeyboardShortcut shortcut;
    shortcut.keys = {LogicalKeyboardKey::meta(),
                     LogicalKeyboardKey::character(*keys[std::size_t(index)].digit)};
    if (keys[std::size_t(index)].up)
      shortcut.subkeys.append(LogicalKeyList{LogicalKeyboardKey::arrowUp()});
    else if (keys[std::size_t(index)].down)
      shortcut.subkeys.append(LogicalKeyList{LogicalKeyboardKey::arrowDown()});
    options.shortcuts = {shortcut};
  }
  button->setOptions(options);
  std::weak_ptr<int> alive = alive_;
  const QString id = PreferenceScreenTypeX::name(type);
  button->setOnTap([this, alive, id] {
    if (alive.expired() || !layout_)
      return;
    // The keys go on from the row clicked, within the window (the row is
    // made anew, and the focus would be left on the card around it).
    clickedRow_ = id;
    setFocus(Qt::MouseFocusReason);
    layout_->openDetails(id);
  });
  return button;
}

void PreferenceScreen::rebuildEntries() {
  std::vector<ListDetailEntry> entries;
  for (std::size_t i = 0; i < listed_.size(); ++i) {
    const PreferenceScreenType type = listed_[i];
    ListDetailEntry e;
    e.id = PreferenceScreenTypeX::name(type);
    std::weak_ptr<int> alive = alive_;
    e.builder = [this, alive, i, type](bool selected) -> QWidget * {
      if (alive.expired())
        return new QWidget;
      return buildRow(int(i), type, selected);
    };
    QPointer<QScrollBar> outer = scrollController_;
    e.detailsBuilder = [type, outer](QWidget *parent, bool isPage,
                                     std::function<void()> callback) -> QWidget * {
      SettingsPageContext context;
      context.isSinglePane = isPage;
      context.onDispose = std::move(callback);
      context.scrollController = outer;
      return detailsFor(type, std::move(context), parent);
    };
    entries.push_back(std::move(e));
  }
  layout_->setItems(std::move(entries));
}

PopupDialog *openPreferenceScreen(std::optional<PreferenceScreenType> initialType) {
  if (isPreferenceScreenOpen())
    return nullptr;
  if (OverlayLayer *layer = OverlayLayer::main())
    while (layer->maybePop()) {
    }
  PopupOptions o;
  o.size = QSizeF(640, 560);
  return Utils::showPopupDialog(
      [initialType](PopupDialog *) -> QWidget * { return new PreferenceScreen(initialType); }, o);
}

} // namespace zarizo

#include "moc_preference_screen.cpp"
