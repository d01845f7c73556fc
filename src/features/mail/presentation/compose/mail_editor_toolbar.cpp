#include "features/mail/presentation/compose/mail_editor_toolbar.h"

#include "features/mail/presentation/compose/rich_mail_editor.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QMenu>
#include <QRegularExpression>
#include <QToolButton>
#include <QWidgetAction>

namespace zarizo {

const QList<QList<QString>> &MailEditorToolbar::palette() {
  static const QList<QList<QString>> rows = {
      {"#000000", "#424242", "#636363", "#9C9C94", "#CEC6CE", "#EFEFEF", "#F7F7F7", "#FFFFFF"},
      {"#FF0000", "#FF9C00", "#FFFF00", "#00FF00", "#00FFFF", "#0000FF", "#9C00FF", "#FF00FF"},
      {"#F7C6CE", "#FFE7CE", "#FFEFC6", "#D6EFD6", "#CEDEE7", "#CEE7F7", "#D6D6E7", "#E7D6DE"},
      {"#E79C9C", "#FFC69C", "#FFE79C", "#B5D6A5", "#A5C6CE", "#9CC6EF", "#B5A5D6", "#D6A5BD"},
      {"#E76363", "#F7AD6B", "#FFD663", "#94BD7B", "#73A5AD", "#6BADDE", "#8C7BC6", "#C67BA5"},
      {"#CE0000", "#E79439", "#EFC631", "#6BA54A", "#4A7B8C", "#3984C6", "#634AA5", "#A54A7B"},
      {"#9C0000", "#B56308", "#BD9400", "#397B21", "#104A5A", "#085294", "#311873", "#731842"},
      {"#630000", "#7B3900", "#846300", "#295218", "#083139", "#003163", "#21104A", "#4A1031"}};
  return rows;
}

MailEditorToolbar::MailEditorToolbar(RichMailEditorController *controller, Options options, QWidget *parent)
    : QWidget(parent), controller_(controller) {
  setObjectName(QStringLiteral("mailEditorToolbar"));
  setFocusPolicy(Qt::NoFocus);
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(8, 0, 8, 0);
  row->setSpacing(2);
  row->addWidget(commandButton(QStringLiteral("bold"), QStringLiteral("B"), QStringLiteral("Bold")));
  row->addWidget(commandButton(QStringLiteral("italic"), QStringLiteral("I"), QStringLiteral("Italic")));
  row->addWidget(
      commandButton(QStringLiteral("underline"), QStringLiteral("U"), QStringLiteral("Underline")));
  row->addWidget(
      commandButton(QStringLiteral("strikeThrough"), QStringLiteral("S"), QStringLiteral("Strikethrough")));
  for (const char *command : {"foreColor", "hiliteColor"}) {
    auto *colour = new QToolButton(this);
    colour->setObjectName(QString::fromLatin1(command));
    colour->setText(QString::fromLatin1(command) == QLatin1String("foreColor") ? QStringLiteral("A")
                                                                               : QStringLiteral("H"));
    colour->setToolTip(QString::fromLatin1(command) == QLatin1String("foreColor")
                           ? QStringLiteral("Text colour")
                           : QStringLiteral("Highlight"));
    colour->setFocusPolicy(Qt::NoFocus);
    connect(colour, &QToolButton::clicked, this,
            [this, colour, command] { showColourMenu(colour, QString::fromLatin1(command)); });
    row->addWidget(colour);
  }
  row->addWidget(commandButton(QStringLiteral("insertUnorderedList"), QStringLiteral("•"),
                               QStringLiteral("Bulleted list")));
  row->addWidget(commandButton(QStringLiteral("insertOrderedList"), QStringLiteral("1."),
                               QStringLiteral("Numbered list")));
  row->addWidget(
      commandButton(QStringLiteral("justifyLeft"), QStringLiteral("⇤"), QStringLiteral("Align left")));
  row->addWidget(
      commandButton(QStringLiteral("justifyCenter"), QStringLiteral("↔"), QStringLiteral("Align centre")));
  row->addWidget(
      commandButton(QStringLiteral("justifyRight"), QStringLiteral("⇥"), QStringLiteral("Align right")));
  row->addWidget(commandButton(QStringLiteral("removeFormat"), QStringLiteral("Tx"),
                               QStringLiteral("Clear formatting")));
  row->addStretch(1);
  if (options.signatures) {
    auto *signature = new QToolButton(this);
    signature->setObjectName(QStringLiteral("signatureMenu"));
    signature->setText(QStringLiteral("Signature"));
    signature->setFocusPolicy(Qt::NoFocus);
    connect(signature, &QToolButton::clicked, this, [this, signature] { showSignatureMenu(signature); });
    row->addWidget(signature);
  }
  if (options.attach) {
    auto *attach = new QToolButton(this);
    attach->setObjectName(QStringLiteral("attach"));
    attach->setText(QStringLiteral("Attach"));
    attach->setToolTip(QStringLiteral("Attach files"));
    attach->setFocusPolicy(Qt::NoFocus);
    connect(attach, &QToolButton::clicked, this, [this] {
      const QStringList paths = QFileDialog::getOpenFileNames(this, QStringLiteral("Attach files"));
      if (!paths.isEmpty() && onFilesPicked)
        onFilesPicked(paths);
    });
    row->addWidget(attach);
  }
  if (controller_)
    controller_->setFormatListener([this](const QJsonObject &report) { updateFormat(report); });
}

QToolButton *MailEditorToolbar::commandButton(const QString &command, const QString &text,
                                              const QString &tip) {
  auto *b = new QToolButton(this);
  b->setObjectName(command);
  b->setText(text);
  b->setToolTip(tip);
  b->setCheckable(command != QLatin1String("removeFormat"));
  b->setFocusPolicy(Qt::NoFocus);
  b->setAutoRaise(true);
  b->setMinimumSize(28, 28);
  connect(b, &QToolButton::clicked, this, [this, command] {
    if (controller_)
      controller_->execCommand(command);
  });
  buttons_.insert(command, b);
  return b;
}

void MailEditorToolbar::updateFormat(const QJsonObject &report) {
  const auto flag = [&](const char *key, int index) {
    return report.value(QLatin1String(key)).toArray().at(index).toBool();
  };
  const std::pair<const char *, bool> states[] = {
      {"bold", flag("font", 0)},
      {"italic", flag("font", 1)},
      {"underline", flag("font", 2)},
      {"strikeThrough", flag("miscFont", 0)},
      {"insertUnorderedList", flag("paragraph", 0)},
      {"insertOrderedList", flag("paragraph", 1)},
      {"justifyLeft", flag("align", 0)},
      {"justifyCenter", flag("align", 1)},
      {"justifyRight", flag("align", 2)},
  };
  for (const auto &[command, on] : states)
    if (QToolButton *b = buttons_.value(QString::fromLatin1(command)))
      b->setChecked(on);
}

bool MailEditorToolbar::isChecked(const QString &command) const {
  const QToolButton *b = buttons_.value(command);
  return b && b->isChecked();
}

bool MailEditorToolbar::isMenuShown() const {
  return menu_ && menu_->isVisible();
}

void MailEditorToolbar::hideMenu() {
  if (menu_)
    menu_->close();
}

void MailEditorToolbar::showColourMenu(QToolButton *anchor, const QString &command) {
  auto *menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("colourPicker"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  auto *grid = new QWidget(menu);
  auto *layout = new QGridLayout(grid);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->setSpacing(3);
  const QList<QList<QString>> &rows = palette();
  for (int r = 0; r < rows.size(); ++r)
    for (int c = 0; c < rows[r].size(); ++c) {
      const QString colour = rows[r][c];
      auto *swatch = new QToolButton(grid);
      swatch->setObjectName(QStringLiteral("swatch") + colour);
      swatch->setFixedSize(18, 18);
      swatch->setToolTip(colour);
      swatch->setStyleSheet(
          QStringLiteral("QToolButton{background:%1;border:1px solid #80808080;border-radius:3px;}")
              .arg(colour));
      connect(swatch, &QToolButton::clicked, menu, [this, menu, command, colour] {
        if (controller_)
          controller_->execCommand(command, colour);
        menu->close();
      });
      layout->addWidget(swatch, r, c);
    }
  auto *action = new QWidgetAction(menu);
  action->setDefaultWidget(grid);
  menu->addAction(action);
  menu_ = menu;
  menu->popup(anchor->mapToGlobal(QPoint(0, -menu->sizeHint().height())));
}

void MailEditorToolbar::showSignatureMenu(QToolButton *anchor) {
  auto *menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("signaturePicker"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->addAction(QStringLiteral("None"), this, [this] {
    if (onSignaturePicked)
      onSignaturePicked(-1);
  });
  for (const MailSignatureEntity &s : signatures_) {
    QString text = s.signature;
    text.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    text = text.simplified().left(40);
    const int number = s.number;
    menu->addAction(text.isEmpty() ? QStringLiteral("Signature %1").arg(number) : text, this, [this, number] {
      if (onSignaturePicked)
        onSignaturePicked(number);
    });
  }
  menu_ = menu;
  menu->popup(anchor->mapToGlobal(QPoint(0, -menu->sizeHint().height())));
}

} // namespace zarizo
