#pragma once

#include <QList>
#include <QMap>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <optional>

class QNetworkAccessManager;

namespace zarizo {

using QuickLink = QMap<QString, std::optional<QString>>;

// The address a typed link stands for: "https://" put in front when it has
// no web scheme, a "www." right after the scheme dropped, and only an
// absolute http or https address with a host accepted; none otherwise.
std::optional<QString> checkQuickLink(const QString &typed);
// Whether a stored link may be opened or have its icon loaded: only http
// and https addresses, whatever a synced list holds.
bool isOpenableQuickLink(const QString &link);

// The side bar's quick-link slots for its free height: how many links show,
// and whether the last slot is "More quick links" (links are left over)
// rather than "Add quick link".
struct QuickLinkSlots {
  int visibleCount = 0;
  bool lastIsMore = false;
  bool operator==(const QuickLinkSlots &) const = default;
};
QuickLinkSlots quickLinkSlots(int freeHeight, bool collapsed, int linkCount);

// The list with the link at from moved to to (both positions of links; the
// add slot after them never moves); unchanged for a position outside it.
QList<QuickLink> reorderedQuickLinks(QList<QuickLink> links, int from, int to);

// The page's own title (<title>, else og:title), trimmed; none when empty.
std::optional<QString> pageTitle(const QString &html);
// The best icon a page names (apple-touch-icon, else the largest declared
// icon, else the first icon), resolved against the page; only http and
// https addresses count.
std::optional<QUrl> pageIcon(const QString &html, const QUrl &page);

// The editor's look-ups of a typed link: the page's title and its icon.
// Each change of the text starts new look-ups; answers that belong to an
// earlier text are dropped, so a slow page can never overwrite the title of
// the link now in the field.
class QuickLinkDraft : public QObject {
  Q_OBJECT
public:
  explicit QuickLinkDraft(QNetworkAccessManager *network, QObject *parent = nullptr);
  ~QuickLinkDraft() override;

  // Starts from a stored link (editing) or from nothing (adding).
  void start(const QuickLink &link);
  // The link field changed.
  void setLinkText(const QString &text);
  // The title field changed (no look-up).
  void setTitle(const QString &title) { title_ = title; }

  const std::optional<QString> &link() const { return link_; }
  const std::optional<QString> &title() const { return title_; }
  const std::optional<QString> &favicon() const { return favicon_; }
  bool isLoading() const { return iconReply_ != nullptr; }
  // Saving needs a checked link and no icon look-up running.
  bool canSave() const;

  // The list after saving: the edited entry (at index) removed, the draft
  // appended at the end. None when it cannot be saved.
  std::optional<QList<QuickLink>> saved(const QList<QuickLink> &current, std::optional<int> index) const;

Q_SIGNALS:
  void changed();

private:
  void lookUp(const QUrl &page);
  void cancelLookups();
  void iconFromFavicon(const QUrl &page);
  QNetworkAccessManager *network_;
  std::optional<QString> link_;
  std::optional<QString> title_;
  std::optional<QString> favicon_;
  QPointer<QNetworkReply> titleReply_;
  QPointer<QNetworkReply> iconReply_;
};

} // namespace zarizo
