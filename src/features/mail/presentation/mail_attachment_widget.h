#pragma once

#include "features/mail/domain/mail_entity.h"
#include "features/mail/presentation/mail_content_widget.h"

#include <QWidget>

class QLabel;

namespace zarizo {

class CustomCircularLoadingIndicator;
class IconView;
class ZarizoButton;

// One attachment of a mail in the thread view: its name on a fixed-size chip
// and a download button that fetches the bytes and saves them.
class MailAttachmentWidget : public QWidget {
  Q_OBJECT
public:
  struct Services {
    // Fetches the bytes (the thread controller of the tab); absent when the
    // tab has none.
    MailContentWidget::AttachmentFetcher fetch;
    // Saves the bytes under the name; downloadBytes unless a test records.
    std::function<void(const QByteArray &, const QString &, std::function<void()> done)> save;
    // Tells the user the file could not be fetched; a toast unless a test
    // records.
    std::function<void(const QString &)> fail;
  };

  MailAttachmentWidget(TabType tab, MailEntity mail, MailFileEntity attachment, QColor background,
                       Services services, QWidget *parent = nullptr);

  void download();
  bool downloading() const { return downloading_; }
  bool nameOverflows() const { return nameOverflows_; }

protected:
  void paintEvent(QPaintEvent *) override;
  void resizeEvent(QResizeEvent *) override;

private:
  void finish();
  void measureName();

  TabType tab_;
  MailEntity mail_;
  MailFileEntity attachment_;
  QColor background_;
  Services services_;
  bool downloading_ = false;
  bool nameOverflows_ = false;
  std::optional<int> widthLastMeasured_;
  QLabel *name_ = nullptr;
  ZarizoButton *button_ = nullptr;
  IconView *icon_ = nullptr;
  CustomCircularLoadingIndicator *spinner_ = nullptr;
};

} // namespace zarizo
