/*
 * Draws the chat settings page and writes its choices back to the user record. Each drawing reads
 * that record, lists two unread choices and a sort order, then sorts each team's channels into a
 * shown and a hidden group. Taps on channel rows go through changeExcluded, which updates the
 * record before it starts the Slack update. The search text and the open groups live in the page,
 * not in the widgets, so they outlast a redraw. Channel list changes and typing queue a redraw,
 * while folding a group redraws at once.
 */
#include "shell/settings/mail_chat_pref_screens.h"

#include "components/controls/button/zarizo_button.h"
#include "components/controls/control_icon/control_icon.h"
#include "components/controls/zoom/zoom_factor.h"
#include "config/core/providers.h"
#include "config/theme/theme_context.h"
#include "features/common/controls/zarizo_search_bar.h"
#include "features/message/application/message_channel_list_controller.h"
#include "shell/settings/settings_access.h"
#include "shell/settings/settings_feature_access.h"
#include "shell/settings/settings_model.h"
#include "shell/settings/user_pref_rows.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace zarizo {

namespace {

// Between a group's or a channel's mark and its name: a row's layout spacing.
constexpr int kMarkSpacing = 6;

// Null without a container or when the provider holds no controller yet; build then stops after
// the "Chat Lists" header.
std::shared_ptr<MessageChannelListController> channelLists() {
  ProviderContainer *c = currentContainer();
  return c ? c->readIfExists(messageChannelListControllerProvider) : nullptr;
}

// A channel without a custom name counts as empty text, so it sorts first and drops out of any
// search.
QString nameOf(const MessageChannelEntity &c) {
  return c.customName().value_or(QString());
}

QStringList idsOf(const QList<MessageChannelEntity> &channels) {
  QStringList ids;
  for (const MessageChannelEntity &c : channels)
    ids << c.id();
  return ids;
}

// Hides or shows channels: the user's record first, then the device's Slack
// notification settings. Dropped while the preferences have no record.
void changeExcluded(const QStringList &ids, bool hide) {
  if (!settings::pref())
    return;
  // Both lists are worked out before the update, and the updater holds its own copy of the result.
  const QStringList current = currentUserRecord().userExcludedChannelIds();
  const QStringList next = hide ? excludedAfterHiding(current, ids) : excludedAfterShowing(current, ids);
  updateUserField([next](UserEntity &u) { u.excludedChannelIds = next; });
  // The map is a parameter, not a capture: a coroutine keeps its parameters in its own frame,
  // while captures would go with this temporary lambda at the end of the statement. Nobody awaits
  // the task, so the caller returns without knowing how the Slack update ended.
  [](QMap<QString, QStringList> meIds) -> QCoro::Task<void> {
    co_await settings::updateLinkedSlackTeam(std::move(meIds));
  }(settings::slackMeIdsByTeam());
}

} // namespace

ChatPrefScreen::ChatPrefScreen(SettingsPageContext context, QWidget *parent)
    : UserPrefPage(QStringLiteral("Chat"), std::move(context), parent) {
  setObjectName(QStringLiteral("ChatPrefScreen"));
  if (ProviderContainer *c = currentContainer()) {
    // The listener may be called when the page is already gone, so it holds a QPointer and not a
    // bare this. It ignores both states, as build reads the controller afresh.
    QPointer<ChatPrefScreen> self(this);
    keep(c->listen(messageChannelListControllerProvider,
                   [self](const MessageChannelListState &, const MessageChannelListState &) {
                     if (self)
                       self->queueRebuild();
                   }));
  }
  start();
}

// The early return also absorbs repeats: after Escape the field may already have reported its
// empty text by the time eventFilter passes the same text here.
void ChatPrefScreen::setSearch(const QString &text) {
  if (search_ == text)
    return;
  search_ = text;
  // Called from inside the field's own key press (and the Escape filter):
  // the page is drawn again once that event is over, never under it.
  queueRebuild();
}

// The two lists hold team ids apart from each other, so a team's shown and hidden groups fold
// independently. A team id in neither list means that both are folded.
void ChatPrefScreen::toggleGroup(const QString &teamId, bool hidden) {
  QStringList &open = hidden ? openHidden_ : openShown_;
  if (open.contains(teamId))
    open.removeAll(teamId);
  else
    open.append(teamId);
  rebuild();
}

// A channel row passes one id. The "All channels" row passes the whole team's ids, so some may
// already be excluded.
void ChatPrefScreen::hideChannels(const QStringList &ids) {
  changeExcluded(ids, true);
}
void ChatPrefScreen::showChannels(const QStringList &ids) {
  changeExcluded(ids, false);
}

bool ChatPrefScreen::eventFilter(QObject *watched, QEvent *event) {
  // Escape alone in the search field clears it.
  if (event->type() == QEvent::KeyPress) {
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
      if (auto *edit = qobject_cast<QLineEdit *>(watched))
        edit->clear();
      setSearch(QString());
      // Ends the key press here: neither the field nor the widgets around it get this Escape. With
      // a modifier held, the key goes on as usual.
      return true;
    }
  }
  return UserPrefPage::eventFilter(watched, event);
}

// Reads the user record once, so the choices and the hidden channels in one drawing come from the
// same state.
void ChatPrefScreen::build(QVBoxLayout *col, QWidget *body) {
  const UserEntity user = currentUserRecord();
  QPointer<ChatPrefScreen> self(this);
  col->addWidget(SettingsUi::sectionHeader(QStringLiteral("Display Preferences"), body));
  // True limits a list to unread entries. A user without a stored choice gets false.
  const std::vector<bool> flags = {false, true};
  auto flagTitle = [](const bool &b) { return unreadOnlyTitle(b); };
  col->addWidget(SettingsUi::choiceRow<bool>(
      QStringLiteral("Show channels"), QStringLiteral("show_channels"), flags,
      user.showUnreadChannelsOnly.value_or(false), flagTitle,
      [flagTitle](const bool &b) {
        updateUserField([b](UserEntity &u) { u.showUnreadChannelsOnly = b; }, QStringLiteral("show_channels"),
                        Json{{"option", flagTitle(b).toStdString()}});
      },
      body));
  col->addWidget(SettingsUi::choiceRow<bool>(
      QStringLiteral("Show DMs"), QStringLiteral("show_dms"), flags, user.showUnreadDmsOnly.value_or(false),
      flagTitle,
      [flagTitle](const bool &b) {
        updateUserField([b](UserEntity &u) { u.showUnreadDmsOnly = b; }, QStringLiteral("show_dms"),
                        Json{{"option", flagTitle(b).toStdString()}});
      },
      body));
  using S = SortChannelType;
  col->addWidget(SettingsUi::choiceRow<S>(
      QStringLiteral("Sort channels"), QStringLiteral("sort_channels"),
      std::vector<S>(allSortChannelTypes.begin(), allSortChannelTypes.end()),
      user.sortChannelType.value_or(S::alphabetically),
      [](const S &s) { return SortChannelTypeX::getTitle(s); },
      [](const S &s) {
        updateUserField([s](UserEntity &u) { u.sortChannelType = s; }, QStringLiteral("sort_channels"),
                        Json{{"option", SortChannelTypeX::getTitle(s).toStdString()}});
      },
      body));

  col->addWidget(SettingsUi::sectionHeader(QStringLiteral("Chat Lists"), body));
  // Kept for the whole method, since the map comes from its state and the teams are asked for
  // further down.
  auto lists = channelLists();
  const MessageChannelMap *map = lists ? lists->state().valueOrNull() : nullptr;
  // While the lists are loading, failed or empty, there is no search field either.
  if (!map || map->isEmpty())
    return;
  // One notifier serves the search bars of all drawings; being static, it outlives each of them.
  static ValueNotifier<std::optional<bool>> idle{std::optional<bool>(false)};
  ZarizoSearchBarOptions so;
  so.hintText = QStringLiteral("Search channels");
  so.text = search_;
  so.onChanged = [self](const QString &text) {
    if (self)
      self->setSearch(text);
  };
  auto *search = new ZarizoSearchBar(idle, std::move(so), body);
  search->setObjectName(QStringLiteral("channelSearch"));
  // The field is new on each drawing, so the filter has to be installed again.
  search->field()->installEventFilter(this);
  col->addWidget(search);
  // With no search text the field takes no focus, so merely opening the page does not move the
  // cursor here.
  if (!search_.isEmpty()) {
    // Typing goes on after the page is drawn again.
    search->field()->setFocus();
    search->field()->setCursorPosition(search_.size());
  }

  const QStringList excluded = user.userExcludedChannelIds();
  const QString query = search_.toLower();
  for (auto it = map->constBegin(); it != map->constEnd(); ++it) {
    QList<MessageChannelEntity> channels;
    for (const MessageChannelEntity &c : it.value())
      if (c.isChannel())
        channels.append(c);
    // The first channel stands for the whole map entry, so the empty test must come before
    // first(). Entries whose team the controller does not know are left out.
    if (channels.isEmpty() || !lists->teams().contains(channels.first().teamId()))
      continue;
    const QString teamId = channels.first().teamId();
    const MessageTeamEntity team = lists->teams().value(teamId);
    // Compares character codes, so "Zoo" comes before "art". The search below ignores case.
    std::sort(
        channels.begin(), channels.end(),
        [](const MessageChannelEntity &a, const MessageChannelEntity &b) { return nameOf(a) < nameOf(b); });
    // Taken before the search narrows the lists: these are all the team's channels, shown and
    // hidden alike.
    const QStringList all = idsOf(channels);
    QList<MessageChannelEntity> shown, hidden;
    for (const MessageChannelEntity &c : channels) {
      if (!query.isEmpty() && !nameOf(c).toLower().contains(query))
        continue;
      (excluded.contains(c.id()) ? hidden : shown).append(c);
    }
    col->addSpacing(16);
    TextStyle bold = ThemeContext::bodyMedium();
    bold.fontWeight = 700;
    auto *teamRow = new QWidget(body);
    auto *th = new QHBoxLayout(teamRow);
    th->setContentsMargins(0, 0, 0, 0);
    th->addWidget(new IconView(ControlIcon::glyph(59419), 20, &ThemeContext::outlineVariant, teamRow));
    th->addWidget(
        SettingsUi::label(team.name().value_or(QString()), bold, ThemeContext::onBackground(), teamRow), 1);
    col->addWidget(teamRow);

    // Captures by reference, so it may be called only within this pass of the loop. The tap
    // handlers run later and therefore copy what they need.
    auto group = [&](const QString &title, bool isHidden, const QList<MessageChannelEntity> &members) {
      const bool open = (isHidden ? openHidden_ : openShown_).contains(teamId);
      ZarizoButtonStyle hs;
      hs.height = 28;
      hs.padding = EdgeInsets::symmetric(4, 0);
      hs.alignment = Qt::AlignLeft | Qt::AlignVCenter;
      auto *header = new ZarizoButton(hs, ZarizoButtonAnimationType::opacity, body);
      header->setObjectName(isHidden ? QStringLiteral("hiddenGroup_") + teamId
                                     : QStringLiteral("shownGroup_") + teamId);
      // Tab reaches it, and Space or Return opens or folds it, as a click does.
      header->setFocusPolicy(Qt::TabFocus);
      // The turning mark, 6 from the title (where a row's layout would put
      // them), drawn by the button with its title.
      header->setLabel(title, ThemeContext::bodyMedium(), &ThemeContext::onBackground,
                       LabelMark{ControlIcon::glyph(open ? 59682 : 59586), &ThemeContext::outlineVariant,
                                 zoomedPx(16), kMarkSpacing});
      header->setOnTap([self, teamId, isHidden] {
        if (self)
          self->toggleGroup(teamId, isHidden);
      });
      col->addWidget(header);
      if (!open)
        return;
      auto rowFor = [&](const QString &text, ThemedColor color, const QStringList &ids, const QString &name) {
        ZarizoButtonStyle rs;
        rs.height = 28;
        rs.padding = EdgeInsets::symmetric(24, 0);
        rs.borderRadius = CornerRadii::circular(6);
        rs.alignment = Qt::AlignLeft | Qt::AlignVCenter;
        auto *row = new ZarizoButton(rs, ZarizoButtonAnimationType::opacity, body);
        row->setObjectName(name);
        row->setFocusPolicy(Qt::TabFocus);
        // Shown channels offer to hide, hidden ones to show again; the
        // name is at most 360 wide.
        row->setLabel(text, ThemeContext::bodyMedium(), color,
                      LabelMark{isHidden ? ControlIcon::plus() : ControlIcon::close(),
                                &ThemeContext::outlineVariant, zoomedPx(14), kMarkSpacing},
                      std::nullopt, 360);
        row->setOnTap([self, ids, isHidden] {
          if (!self)
            return;
          if (isHidden)
            self->showChannels(ids);
          else
            self->hideChannels(ids);
        });
        col->addWidget(row);
      };
      // Left out during a search, because it acts on the whole team and not on the matches. With
      // five channels of which two are hidden, the row in either group passes all five ids.
      if (!members.isEmpty() && search_.isEmpty())
        rowFor(QStringLiteral("All channels"), &ThemeContext::secondary, all,
               QStringLiteral("allChannels_") +
                   (isHidden ? QStringLiteral("hidden") : QStringLiteral("shown")));
      for (const MessageChannelEntity &c : members)
        rowFor(QStringLiteral("# ") + nameOf(c), &ThemeContext::onBackground, {c.id()},
               QStringLiteral("channel_") + c.id());
    };
    // Both headers are drawn even when their group is empty.
    group(QStringLiteral("Channels"), false, shown);
    group(QStringLiteral("Hidden channels"), true, hidden);
    col->addSpacing(4);
  }
}

} // namespace zarizo
