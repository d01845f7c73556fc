#pragma once

#include "features/message/domain/entities/message_state_entities.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace zarizo {

// Whether this change of the input opens the mention search: an "@" as the
// whole text, or typed at the start, after a blank or at the start of a
// line (never right after a letter). text is trimmed at its end.
bool mentionSearchOpens(const QString &text, int caret);

// The text after the last "@" before the caret (empty before position 2).
QString mentionQuery(const QString &text, int caret);

// The chip a pick inserts: zero-width spaces around "#name" (a channel) or
// "@name", then a blank.
QString mentionChipText(const MessageTagEntity &tag);

struct MentionSearchResult {
  QList<MessageMemberEntity> members;
  QList<MessageGroupEntity> groups;
  QList<MessageChannelEntity> channels; // the workspace's available channels
  bool inChannel = false;               // broadcasts only in channels
};

// The suggestions for a query, those whose name starts with it first.
QList<MessageTagEntity> rankMentionSuggestions(const MentionSearchResult &candidates, const QString &query);

// The mention search of one chat input (the conversation's and the
// thread's share it). Every refresh is tagged: when an older query answers
// after a newer one was asked, its answer is dropped, so the list always
// belongs to the latest query.
class MentionSuggestionEngine {
public:
  // Members and groups for a query, searched however the host can (the
  // store when signed in); nothing when there is nothing to search.
  using Search = std::function<QCoro::Task<MentionSearchResult>(QString query)>;

  explicit MentionSuggestionEngine(Search search) : search_(std::move(search)) {}
  ~MentionSuggestionEngine() { *alive_ = false; }

  QCoro::Task<void> refresh(QString query);

  const QList<MessageTagEntity> &suggestions() const { return suggestions_; }
  const QString &highlightedId() const { return highlighted_; }
  std::optional<MessageTagEntity> highlighted() const;
  void highlight(const QString &id) { highlighted_ = id; }
  // Forward from the last wraps to the first, backward the other way.
  void highlightNext() { step(1); }
  void highlightPrevious() { step(-1); }
  void clear();

  bool visible() const { return visible_; }
  void setVisible(bool on) { visible_ = on; }
  std::function<void()> onChanged;

private:
  void step(int by);

  Search search_;
  QList<MessageTagEntity> suggestions_;
  QString highlighted_;
  bool visible_ = false;
  quint64 tag_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace zarizo
