#pragma once

// Labels of both providers as one kind of thing: a Gmail label or a Graph
// mail folder wrapped in MailLabelEntity, known by one set of label ids.

#include "features/common/domain/entity_types.h"
#include "features/mail/domain/gmail_message.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace zarizo {

// The standard labels every account has, in side-bar order.
enum class CommonMailLabels { inbox, pinned, unread, draft, archive, sent, spam, trash, all };
const std::array<CommonMailLabels, 9> &allCommonMailLabels();
// CommonMailLabelsX: the label id ("STARRED" for pinned), the title shown,
// and the Graph folder asked for (the id itself where there is no folder).
QString commonMailLabelId(CommonMailLabels label);
QString commonMailLabelTitle(CommonMailLabels label);
QString commonMailLabelMsId(CommonMailLabels label);
QString toString(CommonMailLabels label); // "CommonMailLabels.inbox"

// The label ids the settings' label pickers never offer.
const QStringList &mailPrefExcludeLabelIds();

// One Graph mail folder.
struct OutlookMailLabel {
  std::optional<QString> id{};
  std::optional<QString> displayName{};
  std::optional<qint64> childFolderCount{};
  std::optional<qint64> totalItemCount{};
  std::optional<qint64> unreadItemCount{};
  std::optional<QString> parentFolderId{};
  std::optional<QString> wellKnownName{};

  Json toJson() const;
  // Counters from any JSON number, cut to a whole number.
  static OutlookMailLabel fromJson(const JsonView &json);
  OutlookMailLabel copyWith(std::optional<qint64> totalItemCount, std::optional<qint64> unreadItemCount,
                            std::optional<QString> wellKnownName) const;
  bool operator==(const OutlookMailLabel &) const = default;
};

struct MailLabelCounters {
  std::optional<qint64> messagesTotal{};
  std::optional<qint64> messagesUnread{};
  std::optional<QString> wellKnownName{};
};

class MailLabelEntity {
public:
  MailLabelEntity() = default;
  MailLabelEntity(std::optional<GmailLabel> googleLabel, std::optional<OutlookMailLabel> msLabel)
      : googleLabel_(std::move(googleLabel)), msLabel_(std::move(msLabel)) {}

  const std::optional<GmailLabel> &googleLabel() const { return googleLabel_; }
  const std::optional<OutlookMailLabel> &msLabel() const { return msLabel_; }

  // Every getter prefers the Gmail label when both are held.
  std::optional<QString> id() const;
  std::optional<QString> rawId() const;
  std::optional<QString> searchId() const;
  std::optional<QString> wellKnownName() const;
  std::optional<QString> name() const;
  qint64 unread() const;
  qint64 total() const;

  MailLabelEntity copyWith(const MailLabelCounters &changes) const;
  Json toJson() const;
  static MailLabelEntity fromJson(const JsonView &json);
  bool operator==(const MailLabelEntity &) const = default;

private:
  std::optional<GmailLabel> googleLabel_;
  std::optional<OutlookMailLabel> msLabel_;
};

} // namespace zarizo
