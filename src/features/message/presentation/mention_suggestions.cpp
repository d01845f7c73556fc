/*
 * Decides when typing starts a mention search, cuts the query out of the text, and keeps the
 * ranked answers with one of them highlighted. A refresh awaits the host's search, ranks what it
 * finds, highlights the first entry and calls onChanged; step and clear report the same way. The
 * highlight is stored as an id rather than an index and looked up in the list when needed.
 */
#include "features/message/presentation/mention_suggestions.h"

#include <algorithm>

namespace zarizo {

bool mentionSearchOpens(const QString &text, int caret) {
  if (text.isEmpty())
    return false;
  // The size test comes before text[1], which a lone "@" does not have. With the caret at 1, "@
  // hi" opens the search and "@hi" does not.
  if ((text.size() == 1 || caret == 1) && text[0] == QLatin1Char('@') &&
      (text.size() == 1 || text[1].isSpace()))
    return true;
  // The caret can lie past the end of the trimmed text, hence the upper bound. "hi @" with the
  // caret at 4 opens; "hi@" at 3 does not.
  if (text.size() > 1 && caret > 1 && caret <= text.size()) {
    const QChar before = text[caret - 2];
    return text[caret - 1] == QLatin1Char('@') && (before == QLatin1Char(' ') || before == QLatin1Char('\n'));
  }
  return false;
}

QString mentionQuery(const QString &text, int caret) {
  if (caret < 2)
    return {};
  const QString upto = text.left(caret);
  // "hi @bo" with the caret at 6 gives "bo". Without an "@" the index is -1 and the whole text up
  // to the caret comes back.
  const qsizetype at = upto.lastIndexOf(QLatin1Char('@'));
  return upto.mid(at + 1);
}

QString mentionChipText(const MessageTagEntity &tag) {
  const QChar zw(0x200B);
  const QChar mark = tag.type == MessageTagEntityType::channel ? QLatin1Char('#') : QLatin1Char('@');
  return QString(zw) + mark + tag.displayName().value_or(QString()) + zw + QLatin1Char(' ');
}

QList<MessageTagEntity> rankMentionSuggestions(const MentionSearchResult &candidates, const QString &query) {
  const QString q = query.toLower();
  QList<MessageTagEntity> out;
  auto add = [&out](MessageTagEntity tag) {
    const bool seen = std::any_of(out.begin(), out.end(), [&](const MessageTagEntity &t) {
      return t.type == tag.type && t.id() == tag.id();
    });
    if (!seen)
      out.append(std::move(tag));
  };
  QList<MessageMemberEntity> living;
  for (const MessageMemberEntity &m : candidates.members)
    if (!m.payload().deleted.value_or(false))
      living.append(m);
  for (const MessageMemberEntity &m : activeMembers(living))
    if (m.displayName().value_or(QString()).toLower().contains(q))
      add({MessageTagEntityType::member, m, std::nullopt, std::nullopt});
  for (const MessageGroupEntity &g : candidates.groups)
    if (!g.payload().users.value_or(QStringList()).isEmpty() &&
        g.payload().handle.value_or(QString()).toLower().contains(q))
      add({MessageTagEntityType::memberGroup, std::nullopt, g, std::nullopt});
  for (const MessageChannelEntity &c : candidates.channels)
    if (c.name().value_or(QString()).toLower().startsWith(q))
      add({MessageTagEntityType::channel, std::nullopt, std::nullopt, c});
  if (candidates.inChannel) {
    if (QStringLiteral("channel").startsWith(q))
      add({MessageTagEntityType::broadcastChannel, std::nullopt, std::nullopt, std::nullopt});
    if (QStringLiteral("here").startsWith(q))
      add({MessageTagEntityType::broadcastHere, std::nullopt, std::nullopt, std::nullopt});
  }
  // Stable, so members, groups, channels and broadcasts keep that order within each half. For
  // "an", "Anna" moves ahead of "Joanna".
  std::stable_sort(out.begin(), out.end(), [&q](const MessageTagEntity &a, const MessageTagEntity &b) {
    return a.displayName().value_or(QString()).toLower().startsWith(q) &&
           !b.displayName().value_or(QString()).toLower().startsWith(q);
  });
  return out;
}

QCoro::Task<void> MentionSuggestionEngine::refresh(QString query) {
  const quint64 tag = ++tag_;
  std::shared_ptr<bool> alive = alive_;
  MentionSearchResult found = co_await search_(query);
  // The local copy of alive_ is tested first, because after the wait the engine may be gone and
  // tag_ with it. If "a" took tag 1 and "an" tag 2, the answer to "a" stops here.
  if (!*alive || tag != tag_)
    co_return;
  suggestions_ = rankMentionSuggestions(found, query);
  highlighted_ = suggestions_.isEmpty() ? QString() : suggestions_.front().id().value_or(QString());
  if (onChanged)
    onChanged();
}

std::optional<MessageTagEntity> MentionSuggestionEngine::highlighted() const {
  for (const MessageTagEntity &t : suggestions_)
    if (t.id().value_or(QString()) == highlighted_)
      return t;
  return std::nullopt;
}

void MentionSuggestionEngine::step(int by) {
  qsizetype at = -1;
  for (qsizetype i = 0; i < suggestions_.size(); ++i)
    if (suggestions_[i].id().value_or(QString()) == highlighted_)
      at = i;
  if (at < 0)
    return;
  const qsizetype n = suggestions_.size();
  // Adding n keeps the left side from going negative: from index 0 of 3, a step of -1 gives (0 - 1
  // + 3) % 3 = 2.
  highlighted_ = suggestions_[(at + by + n) % n].id().value_or(QString());
  if (onChanged)
    onChanged();
}

void MentionSuggestionEngine::clear() {
  ++tag_; // an answer still on its way belongs to a closed search
  suggestions_.clear();
  highlighted_.clear();
  visible_ = false;
  if (onChanged)
    onChanged();
}

} // namespace zarizo
