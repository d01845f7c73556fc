/*
 * Shows a mail's HTML as up to two viewers, new text first and quoted text below a toggle, with a
 * strip on top while remote images are held back. rebuild() is the centre: it puts the fetched
 * inline images into the html, splits off the quote and creates the widgets anew. It runs once at
 * construction and once more if inline image bytes arrive. What the user has chosen,
 * quoteExpanded_ and imagesShown_, lives outside the widgets so that it survives the second run.
 */
#include "features/mail/presentation/mail_content_widget.h"

#include "components/controls/button/zarizo_button.h"
#include "components/controls/control_icon/control_icon.h"
#include "platform/web/html_dom.h"
#include "platform/web/html_sanitizer.h"
#include "platform/web/mail_page.h"

#include <QFontInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>

namespace zarizo {

namespace {

QString bodyInner(const QString &html) {
  HtmlDocument doc = HtmlDocument::parse(html);
  HtmlNode *body = doc.body();
  return body ? serializeChildren(*body) : QString();
}

// Markup and white space alone do not count. Pictures are not text either, so rebuild() asks
// hasMedia() as well before it treats a part as empty.
bool hasVisibleText(const QString &html) {
  HtmlDocument doc = HtmlDocument::parse(html);
  HtmlNode *body = doc.body();
  return body && !body->textContent().trimmed().isEmpty();
}

} // namespace

MailContentWidget::MailContentWidget(Inputs inputs, AttachmentFetcher fetcher, QWidget *parent,
                                     HtmlViewportSync::Launcher launcher)
    : QWidget(parent), inputs_(std::move(inputs)), fetcher_(std::move(fetcher)),
      launcher_(std::move(launcher)) {
  setAttribute(Qt::WA_StyledBackground, false);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  setFixedWidth(int(inputs_.width));

  // Chosen once, from what the mail had when it was opened.
  const QList<MailFileEntity> inline_ = chooseInlineImages(inputs_.html, inputs_.mail.getAttachments());
  // Without a fetcher or a matching attachment the mail is shown as it is, with its cid: addresses
  // left in place.
  if (!inline_.isEmpty() && fetcher_) {
    QPointer<MailContentWidget> self(this);
    // Runs from the event loop, after the constructor has built the first version, so a fetcher
    // that answers at once cannot call rebuild() in the middle of construction. The timer is bound
    // to this widget and does not fire once it is gone; the later answer has no such tie and
    // checks self.
    QTimer::singleShot(0, this, [self, inline_] {
      QStringList ids;
      for (const MailFileEntity &a : inline_)
        if (!a.id.isEmpty())
          ids << a.id;
      self->fetcher_(ids, self->inputs_.mail,
                     [self, inline_](QMap<QString, std::optional<QByteArray>> bytes) {
                       if (!self)
                         return;
                       for (auto it = bytes.constBegin(); it != bytes.constEnd(); ++it) {
                         if (!it.value())
                           continue;
                         for (const MailFileEntity &a : inline_)
                           if (a.id == it.key())
                             self->inlineImages_.emplace_back(a, QString::fromLatin1(it.value()->toBase64()));
                       }
                       // One rebuild for the whole answer, and none if no bytes came, since it
                       // throws away both viewers and their loaded pages.
                       if (!self->inlineImages_.empty())
                         self->rebuild();
                     });
    });
  }
  rebuild();
}

QColor MailContentWidget::backgroundColor(bool dark) {
  return dark ? QColor(58, 58, 60) : QColor(Qt::white);
}

// Looks only at the body's content, so a cid: address in the head alone does not get an attachment
// fetched.
QList<MailFileEntity> MailContentWidget::chooseInlineImages(const QString &html,
                                                            const QList<MailFileEntity> &attachments) {
  const QString body = bodyInner(html);
  QList<MailFileEntity> chosen;
  for (const MailFileEntity &a : attachments)
    if (!a.cid.trimmed().isEmpty() && body.contains(QStringLiteral("cid:") + a.cid))
      chosen << a;
  return chosen;
}

QString MailContentWidget::applyInlineImages(QString html,
                                             const std::vector<std::pair<MailFileEntity, QString>> &images) {
  for (const auto &[file, base64] : images) {
    const QString cid = file.cid.trimmed();
    if (cid.isEmpty())
      continue;
    // With cid "a1", type "image/png" and data "AAAA", each "cid:a1" becomes
    // "data:image/png;base64,AAAA". The html is a copy, so inputs_.html keeps its cid: addresses
    // and the next rebuild starts from the original.
    html.replace(QStringLiteral("cid:") + cid,
                 QStringLiteral("data:") + file.mimeType + QStringLiteral(";base64,") + base64);
  }
  return html;
}

bool MailContentWidget::hasMedia(const QString &html) {
  // A text search for opening tags: "<IMG src" matches, "</video>" does not, and the word boundary
  // keeps out longer tag names such as "<objects".
  static const QRegularExpression media(QStringLiteral("<(img|video|iframe|embed|object)\\b"),
                                        QRegularExpression::CaseInsensitiveOption);
  return media.match(html).hasMatch();
}

bool MailContentWidget::hasRemoteContent(const QString &html) {
  // Decided on what the viewer shows: the sanitized part, read as its page.
  return HtmlUtils::hasRemoteImages(HtmlSanitizer::sanitize(html));
}

void MailContentWidget::setQuoteExpanded(bool expanded) {
  // Kept even when there is no quoted part; rebuild() reads it to create the quoted viewer open or
  // collapsed.
  quoteExpanded_ = expanded;
  if (quoted_)
    quoted_->setCollapsed(!expanded);
  adjustSize();
}

void MailContentWidget::showImages() {
  // Nothing in this class sets it back. A later rebuild sees it, leaves the strip out and lets the
  // new viewers load remote images from the start.
  imagesShown_ = true;
  if (strip_)
    strip_->hide();
  if (main_)
    main_->setRemoteImagesAllowed(true);
  if (quoted_)
    quoted_->setRemoteImagesAllowed(true);
}

void MailContentWidget::paintEvent(QPaintEvent *) {
  QPainter(this).fillRect(rect(), backgroundColor(inputs_.dark));
}

void MailContentWidget::rebuild() {
  auto *layout = static_cast<QVBoxLayout *>(this->layout());
  // Spacing items have no widget, and deleting null does nothing. Widgets are deleted at once, not
  // later, so rebuild() must not run from inside a signal or tap of one of them.
  while (QLayoutItem *item = layout->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  // The widgets behind these pointers were just deleted. The strip and the quote parts are not
  // created on every run, so a stale pointer would otherwise remain.
  strip_ = nullptr;
  main_ = quoted_ = nullptr;
  expand_ = nullptr;

  const QString H = applyInlineImages(inputs_.html, inlineImages_);
  // The split is redone only when the html changed. The second test covers the first run with an
  // empty mail: H then equals the initial lastSplitHtml_, yet lastSplit_ holds no value to read
  // below.
  if (H != lastSplitHtml_ || !lastSplit_) {
    lastSplit_ = extractQuotedHtml(H);
    lastSplitHtml_ = H;
  }
  QString M = lastSplit_->main;
  QString Q = lastSplit_->quoted;
  // A mail that is nothing but a quote, such as one forwarded without a word added, shows that
  // quote as its main text. Q is emptied, so no toggle appears and the content is not shown twice.
  if (!hasVisibleText(M) && !hasMedia(M) && !Q.trimmed().isEmpty()) {
    M = Q;
    Q.clear();
  }
  const bool mainMedia = hasMedia(M);
  const bool quotedMedia = hasMedia(Q);
  const bool hasQuote = !Q.trimmed().isEmpty();
  const bool dark = inputs_.dark;

  if (!imagesShown_ && (hasRemoteContent(M) || hasRemoteContent(Q))) {
    strip_ = new QWidget(this);
    auto *row = new QHBoxLayout(strip_);
    row->setContentsMargins(16, 8, 16, 8);
    auto *label = new QLabel(tr("Images in this mail are hidden."), strip_);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, dark ? QColor(235, 235, 245) : QColor(60, 60, 67));
    label->setPalette(p);
    row->addWidget(label);
    row->addStretch();
    ZarizoButtonStyle style;
    style.padding = EdgeInsets{8, 4, 8, 4};
    style.borderRadius = CornerRadii::circular(6);
    style.backgroundColor = dark ? QColor(72, 72, 74) : QColor(219, 219, 224);
    auto *button = new ZarizoButton(style, ZarizoButtonAnimationType::scaleAndOpacity, strip_);
    auto *text = new QLabel(tr("Show images"));
    text->setPalette(p);
    button->setChild(text);
    QPointer<MailContentWidget> self(this);
    button->setOnTap([self] {
      // Deferred: the strip holding the button goes away.
      QTimer::singleShot(0, self, [self] {
        if (self)
          self->showImages();
      });
    });
    row->addWidget(button);
    layout->addWidget(strip_);
  }

  auto part = [&](const QString &content, bool collapsed, bool media, bool main) {
    auto *box = new QWidget(this);
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(media ? 0 : 16, media ? 0 : 12, media ? 0 : 16, 0);
    HtmlContentViewer::Inputs v;
    v.content = content;
    v.dark = dark;
    v.collapsed = collapsed;
    // Has to match the margins above: a part without media has 16 on each side, so a width of 400
    // leaves 368, while one with media gets the full 400.
    v.width = inputs_.width - (media ? 0 : 32);
    v.onTap = inputs_.onTap;
    v.outerScroll = inputs_.outerScroll;
    v.viewportHeight = inputs_.viewportHeight;
    v.tab = inputs_.tab;
    if (main) {
      v.takeViewport = inputs_.takeViewport;
      v.giveBackViewport = inputs_.giveBackViewport;
    }
    auto *viewer = new HtmlContentViewer(std::move(v), box, launcher_);
    // These viewers are new and know nothing of an earlier showImages(), so the permission is
    // given again.
    if (imagesShown_)
      viewer->setRemoteImagesAllowed(true);
    boxLayout->addWidget(viewer);
    layout->addWidget(box);
    return viewer;
  };
  main_ = part(M, false, mainMedia, true);
  // Closes off a text-only mail at the bottom. With a quote the toggle's own margin of 12 makes
  // the gap, and media runs to the edge.
  layout->addSpacing(hasQuote || mainMedia ? 0 : 12);
  if (hasQuote) {
    ZarizoButtonStyle style;
    style.width = 24;
    style.height = 14;
    style.borderRadius = CornerRadii::circular(7);
    style.margin = EdgeInsets{16, 12, 0, 12};
    style.backgroundColor = dark ? QColor(72, 72, 74) : QColor(219, 219, 224);
    expand_ = new ZarizoButton(style, ZarizoButtonAnimationType::scaleAndOpacity, this);
    expand_->setObjectName(QStringLiteral("mailQuoteToggle"));
    expand_->setChild(new IconView(ControlIcon::glyph(0xE87A), 14, dark ? Qt::white : Qt::black));
    // Called directly, unlike the strip's button: it only collapses or opens the quoted viewer and
    // deletes no widget, so the button outlives its own tap.
    expand_->setOnTap([this] { setQuoteExpanded(!quoteExpanded_); });
    layout->addWidget(expand_, 0, Qt::AlignLeft);
    quoted_ = part(Q, !quoteExpanded_, quotedMedia, false);
    layout->addSpacing(quotedMedia ? 0 : 12);
  }
  update();
}

} // namespace zarizo

#include "moc_mail_content_widget.cpp"
