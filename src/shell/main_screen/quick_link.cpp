/*
 * Turns typed text into a quick link with an address, a title and an icon, and works out how links
 * fit and move in their list. The free functions keep no state; QuickLinkDraft uses them on the
 * text and on the pages it fetches. New text cancels running look-ups, is checked, and then starts
 * one request for the title and one for the icon. The two reply pointers decide whether an answer
 * still counts, and the icon's also blocks saving while it is set.
 */
#include "shell/main_screen/quick_link.h"

#include "platform/web/html_dom.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <cmath>

namespace zarizo {

namespace {
bool isWebScheme(const QUrl &url) {
  const QString scheme = url.scheme().toLower();
  return scheme == QStringLiteral("https") || scheme == QStringLiteral("http");
}

// Pages are read only so far: a title and icon links sit in the head.
constexpr qint64 kMaxPageBytes = 512 * 1024;
constexpr int kLookupTimeoutMs = 10000;
} // namespace

std::optional<QString> checkQuickLink(const QString &typed) {
  QString text = typed.trimmed();
  if (text.isEmpty())
    return std::nullopt;
  if (!text.startsWith(QStringLiteral("https://")) && !text.startsWith(QStringLiteral("http://")))
    text.prepend(QStringLiteral("https://"));
  const qsizetype www = text.indexOf(QStringLiteral("://www."));
  if (www >= 0)
    text.replace(www, 7, QStringLiteral("://"));
  const QUrl url(text, QUrl::StrictMode);
  if (!url.isValid() || url.isRelative() || !isWebScheme(url) || url.host().isEmpty())
    return std::nullopt;
  // A host needs a dot or to be a literal address; words with spaces never
  // parse as one.
  if (!url.host().contains(QLatin1Char('.')) && url.host() != QStringLiteral("localhost"))
    return std::nullopt;
  // The edited text is returned rather than the parsed URL's own spelling of it.
  return text;
}

// Stricter and looser than checkQuickLink(): nothing is repaired, so "example.com" fails for want
// of a scheme, but a host without a dot passes.
bool isOpenableQuickLink(const QString &link) {
  const QUrl url(link, QUrl::StrictMode);
  return url.isValid() && isWebScheme(url) && !url.host().isEmpty();
}

QuickLinkSlots quickLinkSlots(int freeHeight, bool collapsed, int linkCount) {
  const int slot = collapsed ? 44 : 40;
  // One slot is held back for the button after the links. With 210 free and expanded, 210 / 40 = 5
  // leaves 4 links: six links give {4, true}, four give {4, false}. The floor of 0 covers a height
  // below one slot.
  const int visible = std::max(freeHeight / slot - 1, 0);
  return {std::min(visible, linkCount), visible < linkCount};
}

QList<QuickLink> reorderedQuickLinks(QList<QuickLink> links, int from, int to) {
  const int n = int(links.size());
  if (from < 0 || from >= n || to < 0 || to >= n || from == to)
    return links;
  // The link ends up at index to itself: moving 0 to 2 in a, b, c, d gives b, c, a, d.
  links.move(from, to);
  return links;
}

std::optional<QString> pageTitle(const QString &html) {
  HtmlDocument doc = HtmlDocument::parse(html);
  if (HtmlNode *title = doc.root().firstElementByTag(QStringLiteral("title"))) {
    // Line breaks and runs of spaces inside the title collapse to single spaces; a blank title
    // falls through to og:title.
    const QString text = title->textContent().simplified();
    if (!text.isEmpty())
      return text;
  }
  for (HtmlNode *meta : doc.root().elementsByTag(QStringLiteral("meta")))
    if (meta->attribute(QStringLiteral("property")) == QStringLiteral("og:title")) {
      const QString text = meta->attribute(QStringLiteral("content")).value_or(QString()).simplified();
      if (!text.isEmpty())
        return text;
    }
  return std::nullopt;
}

std::optional<QUrl> pageIcon(const QString &html, const QUrl &page) {
  HtmlDocument doc = HtmlDocument::parse(html);
  std::optional<QUrl> best;
  int bestScore = -1;
  for (HtmlNode *link : doc.root().elementsByTag(QStringLiteral("link"))) {
    // rel is a list of words, so "shortcut icon" counts as an icon while "mask-icon" does not.
    const QStringList rel = link->attribute(QStringLiteral("rel"))
                                .value_or(QString())
                                .toLower()
                                .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const std::optional<QString> href = link->attribute(QStringLiteral("href"));
    if (!href || href->trimmed().isEmpty())
      continue;
    // Stays -1 for links that are not icons, which the comparison with bestScore then skips.
    int score = -1;
    if (rel.contains(QStringLiteral("apple-touch-icon")))
      score = 100000;
    else if (rel.contains(QStringLiteral("icon"))) {
      // The largest declared size wins; undeclared counts as small.
      score = 1;
      const QString sizes = link->attribute(QStringLiteral("sizes")).value_or(QString());
      for (const QString &size : sizes.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // "16x16 32x32" scores 32; "any" converts to 0 and leaves the score at 1.
        const int side = size.section(QLatin1Char('x'), 0, 0).toInt();
        score = std::max(score, side);
      }
    }
    // On equal scores the earlier link in the page stays.
    if (score <= bestScore)
      continue;
    // A link refused for its scheme leaves bestScore alone, so a lower-scoring web address further
    // on can still win.
    const QUrl url = page.resolved(QUrl(href->trimmed()));
    if (!isWebScheme(url))
      continue;
    best = url;
    bestScore = score;
  }
  return best;
}

QuickLinkDraft::QuickLinkDraft(QNetworkAccessManager *network, QObject *parent)
    : QObject(parent), network_(network) {}

// The network manager owns the replies, so they would otherwise run on after the draft is gone.
QuickLinkDraft::~QuickLinkDraft() {
  cancelLookups();
}

// Takes the stored values as they are and starts no look-up, so an existing link can be saved at
// once. Missing keys become empty optionals.
void QuickLinkDraft::start(const QuickLink &link) {
  cancelLookups();
  link_ = link.value(QStringLiteral("link"));
  title_ = link.value(QStringLiteral("title"));
  favicon_ = link.value(QStringLiteral("favicon"));
  Q_EMIT changed();
}

bool QuickLinkDraft::canSave() const {
  return link_ && !link_->isEmpty() && !isLoading();
}

std::optional<QList<QuickLink>> QuickLinkDraft::saved(const QList<QuickLink> &current,
                                                      std::optional<int> index) const {
  if (!canSave())
    return std::nullopt;
  QList<QuickLink> list = current;
  // With no index, or one outside the list, nothing is removed and the save is a plain addition.
  if (index && *index >= 0 && *index < list.size())
    list.removeAt(*index);
  list.append(QuickLink{{QStringLiteral("title"), title_},
                        {QStringLiteral("link"), link_},
                        {QStringLiteral("favicon"), favicon_}});
  return list;
}

void QuickLinkDraft::cancelLookups() {
  // Aborted replies are dropped without applying anything: their text is
  // no longer the one in the field.
  for (QPointer<QNetworkReply> *reply : {&titleReply_, &iconReply_})
    if (QNetworkReply *r = reply->data()) {
      *reply = nullptr;
      // abort() emits finished() at once, so the handler is disconnected first. That handler would
      // have called deleteLater(), so it is done here instead.
      r->disconnect(this);
      r->abort();
      r->deleteLater();
    }
}

void QuickLinkDraft::setLinkText(const QString &text) {
  cancelLookups();
  const std::optional<QString> checked = checkQuickLink(text);
  if (!checked) {
    link_.reset();
    title_.reset();
    favicon_.reset();
    Q_EMIT changed();
    return;
  }
  link_ = checked;
  lookUp(QUrl(*checked));
  // Sent after the look-ups have started, so listeners already see isLoading() as true. The former
  // title and icon remain until answers replace them.
  Q_EMIT changed();
}

void QuickLinkDraft::lookUp(const QUrl &page) {
  QNetworkRequest request(page);
  // A stalled transfer ends as an error through the same finished handler, so the icon look-up
  // cannot block saving forever.
  request.setTransferTimeout(kLookupTimeoutMs);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);

  QNetworkReply *titleReply = network_->get(request);
  titleReply_ = titleReply;
  connect(titleReply, &QNetworkReply::finished, this, [this, titleReply] {
    titleReply->deleteLater();
    if (titleReply_ != titleReply)
      return;
    titleReply_ = nullptr;
    // A failed title request keeps the current title and sends no signal.
    if (titleReply->error() != QNetworkReply::NoError)
      return;
    if (const std::optional<QString> title = pageTitle(QString::fromUtf8(titleReply->read(kMaxPageBytes)))) {
      title_ = title;
      Q_EMIT changed();
    }
  });

  QNetworkReply *iconReply = network_->get(request);
  iconReply_ = iconReply;
  connect(iconReply, &QNetworkReply::finished, this, [this, iconReply, page] {
    iconReply->deleteLater();
    if (iconReply_ != iconReply)
      return;
    iconReply_ = nullptr;
    std::optional<QUrl> icon;
    // url() is the address after redirects, so relative icon links resolve against the page that
    // really answered.
    if (iconReply->error() == QNetworkReply::NoError)
      icon = pageIcon(QString::fromUtf8(iconReply->read(kMaxPageBytes)), iconReply->url());
    if (icon) {
      favicon_ = icon->toString();
      Q_EMIT changed();
      return;
    }
    // Sets iconReply_ again before returning and no signal is sent in between, so listeners see
    // one unbroken look-up.
    iconFromFavicon(page);
  });
}

void QuickLinkDraft::iconFromFavicon(const QUrl &page) {
  // No icon named: the site's standard one, when it answers with an image.
  QUrl favicon = page;
  favicon.setPath(QStringLiteral("/favicon.ico"));
  favicon.setQuery(QString());
  favicon.setFragment(QString());
  QNetworkRequest request(favicon);
  request.setTransferTimeout(kLookupTimeoutMs);
  QNetworkReply *reply = network_->head(request);
  iconReply_ = reply;
  connect(reply, &QNetworkReply::finished, this, [this, reply, favicon] {
    reply->deleteLater();
    if (iconReply_ != reply)
      return;
    iconReply_ = nullptr;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString type = reply->header(QNetworkRequest::ContentTypeHeader).toString();
    // The type is checked too, because a site may answer an unknown path with an HTML page and
    // status 200.
    if (reply->error() == QNetworkReply::NoError && status == 200 &&
        type.startsWith(QStringLiteral("image/")))
      favicon_ = favicon.toString();
    else
      favicon_.reset();
    // Sent on failure as well: the look-up is over, so canSave() may have changed.
    Q_EMIT changed();
  });
}

} // namespace zarizo

#include "moc_quick_link.cpp"
