/*
 * Shows an attachment as a rounded chip with a shortened name and a download button. A tap runs
 * download(), which shows the spinner, asks services_.fetch for the bytes, hands them to
 * services_.save and ends in finish(), which brings the icon back. downloading_ spans that whole
 * path and blocks a second start. The callbacks hold a guarded pointer, since the chip may be gone
 * before the bytes arrive. The name is measured apart from this, at construction and again on each
 * resize.
 */
#include "features/mail/presentation/mail_attachment_widget.h"

#include "components/controls/button/zarizo_button.h"
#include "components/controls/control_icon/control_icon.h"
#include "components/controls/loading_indicator/custom_circular_loading_indicator.h"
#include "config/core/download_bytes.h"
#include "config/theme/theme_context.h"
#include "features/common/utils/toast_service.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace zarizo {

MailAttachmentWidget::MailAttachmentWidget(TabType tab, MailEntity mail, MailFileEntity attachment,
                                           QColor background, Services services, QWidget *parent)
    : QWidget(parent), tab_(tab), mail_(std::move(mail)), attachment_(std::move(attachment)),
      background_(background), services_(std::move(services)) {
  // Only save and fail get a default. An empty fetch stays empty, and download() reports it as a
  // failed download.
  if (!services_.save)
    services_.save = [](const QByteArray &bytes, const QString &name, std::function<void()> done) {
      // The bool result is dropped, so the button leaves its busy state however the save ended.
      downloadBytes({bytes}, {name}).then([done](bool) { done(); });
    };
  if (!services_.fail)
    services_.fail = [](const QString &message) { Utils::showToast(ToastModel::text(message)); };
  setFixedSize(180, 38);
  const QColor outline = ThemeContext::outlineVariant();
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(16, 0, 6, 0);
  row->setSpacing(4);
  name_ = new QLabel(this);
  // The name comes from the mail; with QLabel's automatic format, a name holding markup could be
  // rendered as rich text instead of shown as written.
  name_->setTextFormat(Qt::PlainText);
  QPalette namePalette = name_->palette();
  namePalette.setColor(QPalette::WindowText, outline);
  name_->setPalette(namePalette);
  row->addWidget(name_, 1);
  ZarizoButtonStyle style;
  style.width = 26;
  style.height = 26;
  style.padding = EdgeInsets::all(6);
  style.borderRadius = CornerRadii::circular(4);
  style.cursor = Qt::PointingHandCursor;
  button_ = new ZarizoButton(style, ZarizoButtonAnimationType::scaleAndOpacity, this);
  auto *content = new QWidget;
  auto *stack = new QHBoxLayout(content);
  stack->setContentsMargins(0, 0, 0, 0);
  // The shape is drawn in fractions of the rectangle's width, vertical offsets included, so it
  // expects a roughly square area. The pen is a ninth of the width but at least 1: a width of 14
  // gives about 1.56, a width of 7 would give 0.78 and is raised to 1.
  icon_ = new IconView(ControlIcon::glyphOr(0xE827,
                                            [](QPainter &p, const QRectF &r, const QColor &c) {
                                              // An arrow down onto a tray.
                                              QPen pen(c, std::max(1.0, r.width() / 9.0));
                                              pen.setCapStyle(Qt::RoundCap);
                                              pen.setJoinStyle(Qt::RoundJoin);
                                              p.setPen(pen);
                                              const double x = r.center().x();
                                              const double w = r.width();
                                              p.drawLine(QPointF(x, r.top() + w * 0.15),
                                                         QPointF(x, r.top() + w * 0.65));
                                              p.drawPolyline(QPolygonF{{x - w * 0.25, r.top() + w * 0.42},
                                                                       {x, r.top() + w * 0.67},
                                                                       {x + w * 0.25, r.top() + w * 0.42}});
                                              p.drawLine(QPointF(r.left() + w * 0.2, r.bottom() - w * 0.12),
                                                         QPointF(r.right() - w * 0.2, r.bottom() - w * 0.12));
                                            }),
                       14, outline);
  spinner_ = new CustomCircularLoadingIndicator(14, outline);
  // Icon and spinner share one row, and a hidden widget takes no room in a layout, so showing one
  // and hiding the other keeps the button's content in place.
  spinner_->hide();
  stack->addWidget(icon_);
  stack->addWidget(spinner_);
  button_->setChild(content);
  button_->setOnTap([this] { download(); });
  row->addWidget(button_);
  measureName();
}

// Does nothing for a mail without an id or while a download runs. Every path past this check has
// to reach finish(), or the spinner stays and later taps are ignored; fetch and save must
// therefore call their callbacks.
void MailAttachmentWidget::download() {
  if (!mail_.id() || downloading_)
    return;
  downloading_ = true;
  icon_->hide();
  spinner_->show();
  if (!services_.fetch) {
    services_.fail(tr("Could not download %1.").arg(attachment_.name));
    finish();
    return;
  }
  QPointer<MailAttachmentWidget> self(this);
  services_.fetch({attachment_.id}, mail_, [self](QMap<QString, std::optional<QByteArray>> bytes) {
    if (!self)
      return;
    const auto it = bytes.constFind(self->attachment_.id);
    // Tests for a missing entry and for an entry without bytes. An empty but present byte array
    // passes and is saved as an empty file.
    if (it == bytes.constEnd() || !it.value()) {
      // A fetch that failed answers without bytes: said, not swallowed.
      self->services_.fail(tr("Could not download %1.").arg(self->attachment_.name));
      self->finish();
      return;
    }
    self->services_.save(*it.value(), self->attachment_.name, [self] {
      // Checked again because the chip can also be destroyed while the save is still going on.
      if (self)
        self->finish();
    });
  });
}

void MailAttachmentWidget::finish() {
  downloading_ = false;
  spinner_->hide();
  icon_->show();
}

void MailAttachmentWidget::measureName() {
  // A label width of 1 or less does not count as laid out. The fallback takes margins, spacing and
  // button off the chip: 180 - 16 - 6 - 4 - 26 = 128. These numbers must follow the ones in the
  // constructor.
  const int available = name_->width() > 1 ? name_->width() : width() - 16 - 6 - 4 - 26;
  if (widthLastMeasured_ == available)
    return;
  widthLastMeasured_ = available;
  const QFontMetrics metrics(name_->font());
  // Measured on the full name, not on the label's text, which may already be shortened. A name
  // exactly as wide as the room still fits and gets no tooltip.
  nameOverflows_ = metrics.horizontalAdvance(attachment_.name) > available;
  name_->setText(metrics.elidedText(attachment_.name, Qt::ElideRight, available));
  name_->setToolTip(nameOverflows_ ? attachment_.name : QString());
}

void MailAttachmentWidget::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  measureName();
}

void MailAttachmentWidget::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), 8, 8);
  p.fillPath(path, background_);
}

} // namespace zarizo

#include "moc_mail_attachment_widget.cpp"
