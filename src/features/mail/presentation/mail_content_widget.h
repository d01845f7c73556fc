#pragma once

#include "features/mail/domain/mail_entity.h"
#include "features/mail/presentation/html_content_viewer.h"
#include "platform/web/mail_html.h"

#include <QMap>

#include <vector>

namespace zarizo {

class ZarizoButton;

// The HTML body of one mail in the thread view: inline (cid:) images put
// in from the mail's attachments, the new text shown and the quoted earlier
// mails behind an expand control, and remote images held back behind a
// "Show images" strip until the user asks for them.
class MailContentWidget : public QWidget {
  Q_OBJECT
public:
  // Fetches attachment bytes by id; `done` gets a map from id to bytes
  // (absent bytes: none arrived). The thread controller of the tab answers.
  using AttachmentFetcher =
      std::function<void(const QStringList &ids, const MailEntity &mail,
                         std::function<void(QMap<QString, std::optional<QByteArray>>)> done)>;

  struct Inputs {
    QString html;
    bool dark = false;
    double width = 1;
    MailEntity mail = MailEntity(MailEntityFields{});
    TabType tab = TabType::mail;
    std::function<void()> onTap;
    QScrollArea *outerScroll = nullptr;
    double viewportHeight = 1;
    // For the new text's viewer: an instance made ahead, and where it goes
    // back (see HtmlContentViewer).
    std::function<HtmlViewportSync *()> takeViewport;
    std::function<void(HtmlViewportSync *)> giveBackViewport;
  };

  MailContentWidget(Inputs inputs, AttachmentFetcher fetcher, QWidget *parent = nullptr,
                    HtmlViewportSync::Launcher launcher = {});

  static QColor backgroundColor(bool dark);
  // The attachments the body refers to by Content-ID.
  static QList<MailFileEntity> chooseInlineImages(const QString &html,
                                                  const QList<MailFileEntity> &attachments);
  // The html with each chosen image's cid: address made a data: address.
  static QString applyInlineImages(QString html,
                                   const std::vector<std::pair<MailFileEntity, QString>> &images);
  // Whether a part holds img/video/iframe/embed/object markup.
  static bool hasMedia(const QString &html);
  // Whether a part's page would ask for a picture from the web: what
  // "Show images" lets through.
  static bool hasRemoteContent(const QString &html);

  bool quoteExpanded() const { return quoteExpanded_; }
  void setQuoteExpanded(bool expanded);
  void showImages();
  HtmlContentViewer *mainViewer() const { return main_; }
  HtmlContentViewer *quotedViewer() const { return quoted_; }
  QWidget *imagesStrip() const { return strip_; }

protected:
  void paintEvent(QPaintEvent *) override;

private:
  void rebuild();

  Inputs inputs_;
  AttachmentFetcher fetcher_;
  HtmlViewportSync::Launcher launcher_;
  bool quoteExpanded_ = false;
  bool imagesShown_ = false;
  std::vector<std::pair<MailFileEntity, QString>> inlineImages_;
  QString lastSplitHtml_;
  std::optional<EmailContent> lastSplit_;
  QWidget *strip_ = nullptr;
  HtmlContentViewer *main_ = nullptr;
  HtmlContentViewer *quoted_ = nullptr;
  ZarizoButton *expand_ = nullptr;
};

} // namespace zarizo
