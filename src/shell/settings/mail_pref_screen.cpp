#include "shell/settings/mail_chat_pref_screens.h"

#include "components/controls/button/zarizo_button.h"
#include "components/controls/overlay_host/overlay_layer.h"
#include "config/theme/theme_context.h"
#include "features/auth/domain/mail_signature_entity.h"
#include "features/common/utils/format_utils.h"
#include "features/mail/presentation/compose/mail_editor_toolbar.h"
#include "features/mail/presentation/compose/rich_mail_editor.h"
#include "platform/async/throttle.h"
#include "platform/web/html_sanitizer.h"
#include "shell/settings/settings_access.h"
#include "shell/settings/settings_model.h"
#include "shell/settings/user_pref_rows.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zarizo {

namespace {

// The palette of account colours, as their stored texts.
constexpr const char *kAccountColors[] = {"#f44336", "#ff5722", "#ff9800", "#ffeb3b", "#8bc34a", "#4caf50",
                                          "#009688", "#03a9f4", "#3f51b5", "#673ab7", "#9c27b0", "#795548"};

QString colorHex(const QColor &c) {
  return QStringLiteral("#%1").arg(c.rgb() & 0xFFFFFF, 6, 16, QLatin1Char('0'));
}

} // namespace

MailColorPickerWidget::MailColorPickerWidget(QString email, std::function<void(const QString &)> onChosen,
                                             QWidget *parent)
    : QWidget(parent), email_(std::move(email)), onChosen_(std::move(onChosen)) {
  setObjectName(QStringLiteral("MailColorPickerWidget"));
  setFixedSize(180, 140);
  const QString stored = currentUserRecord().userMailColors().value(email_);
  auto *grid = new QGridLayout(this);
  grid->setContentsMargins(10, 10, 10, 10);
  grid->setSpacing(8);
  for (int i = 0; i < 12; ++i) {
    const QString hex = QString::fromLatin1(kAccountColors[i]);
    const bool marked = QColor(stored).isValid() && colorHex(QColor(stored)) == hex;
    if (marked)
      marked_ = i;
    ZarizoButtonStyle style;
    style.width = 32;
    style.height = 32;
    style.borderRadius = CornerRadii::circular(8);
    style.backgroundColor = QColor(hex);
    if (marked)
      style.border = BorderSide{ThemeContext::primary(), 3};
    auto *swatch = new ZarizoButton(style, ZarizoButtonAnimationType::scale, this);
    swatch->setObjectName(QStringLiteral("swatch%1").arg(i));
    QPointer<MailColorPickerWidget> self(this);
    swatch->setOnTap([self, i] {
      if (self)
        self->choose(i);
    });
    grid->addWidget(swatch, i / 4, i % 4);
  }
}

void MailColorPickerWidget::choose(int index) {
  if (index < 0 || index >= 12)
    return;
  const QString hex = QString::fromLatin1(kAccountColors[index]);
  const QString email = email_;
  auto onChosen = onChosen_;
  OverlayRoute::maybePopOf(this);
  updateUserField([email, hex](UserEntity &u) {
    QMap<QString, QString> colors = u.userMailColors();
    colors.insert(email, hex);
    u.mailColors = colors;
  });
  if (onChosen)
    onChosen(hex);
}

MailPrefScreen::MailPrefScreen(SettingsPageContext context, QWidget *parent)
    : UserPrefPage(QStringLiteral("Mail"), std::move(context), parent),
      controller_(new RichMailEditorController(this)) {
  setObjectName(QStringLiteral("MailPrefScreen"));
  start();
}

void MailPrefScreen::aboutToRebuild() {
  // Out of the widgets that go; build() puts it back or lets it go.
  if (signatureBox_) {
    signatureBox_->hide();
    signatureBox_->setParent(this);
  }
}

QWidget *MailPrefScreen::makeSignatureBox(int number, const QString &html) {
  QPointer<MailPrefScreen> self(this);
  auto *box = new QFrame;
  box->setObjectName(QStringLiteral("signatureBox"));
  box->setFixedHeight(200);
  box->setStyleSheet(QStringLiteral("QFrame#signatureBox{border:1px solid %1;border-radius:6px;}")
                         .arg(ThemeContext::outlineVariant().name()));
  auto *v = new QVBoxLayout(box);
  v->setContentsMargins(1, 1, 1, 1);
  v->setSpacing(0);

  // The compose window's editor page: the signature is the same markup a
  // mail carries, and is sanitised again before it is stored.
  auto *scroll = new QScrollArea(box);
  scroll->setObjectName(QStringLiteral("signatureEditorScroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setFixedHeight(112);
  RichMailEditorEvents events;
  events.onChangeContent = [self, number](const QString &changed) {
    if (self)
      self->updateSignature(number, changed);
  };
  RichMailEditorSettings settings;
  settings.height = 112;
  settings.hint = QStringLiteral("Write your message here...");
  auto *editor = new RichMailEditor(controller_, events, settings, scroll);
  editor->setObjectName(QStringLiteral("signatureEditor"));
  editor->setInitialText(html);
  scroll->setWidget(editor);
  v->addWidget(scroll);

  auto *line = new QFrame(box);
  line->setObjectName(QStringLiteral("signatureLine"));
  line->setFixedHeight(1);
  line->setStyleSheet(
      QStringLiteral("background:%1;border:none;").arg(ThemeContext::outlineVariant().name()));
  v->addWidget(line);

  // The compose window's buttons, in wrapping rows, without the dividers,
  // the signature menu and the attach button.
  RichMailToolbarSettings toolbarSettings;
  toolbarSettings.layout = EditorToolbarLayout::nativeGrid;
  toolbarSettings.showDividers = false;
  toolbarSettings.gridSpacing = 0;
  toolbarSettings.gridRunSpacing = 4;
  toolbarSettings.menuColor = ThemeContext::inversePrimary();
  RichMailToolbar::Options options;
  options.attach = false;
  options.signatures = false;
  auto *toolbar = new RichMailToolbar(controller_, toolbarSettings, options, box);
  toolbar->setObjectName(QStringLiteral("signatureToolbar"));
  v->addWidget(toolbar);
  v->addStretch(1);
  return box;
}

void MailPrefScreen::createSignature() {
  QList<MailSignatureEntity> list = currentUserRecord().userMailSignatures();
  const int number = nextSignatureNumber(list);
  list.append(MailSignatureEntity{number, QString()});
  updateUserField([list](UserEntity &u) { u.mailSignatures = list; });
  edited_ = number;
  rebuild();
}

void MailPrefScreen::editSignature(int number) {
  edited_ = number;
  rebuild();
}

void MailPrefScreen::deleteEditedSignature() {
  if (!edited_)
    return;
  const int number = *edited_;
  QList<MailSignatureEntity> list = currentUserRecord().userMailSignatures();
  list.removeIf([number](const MailSignatureEntity &s) { return s.number == number; });
  // Its pending edit must not bring it back.
  Debounce::instance().cancel(QStringLiteral("update_signature") + QString::number(number));
  updateUserField([list](UserEntity &u) { u.mailSignatures = list; });
  edited_.reset();
  rebuild();
}

void MailPrefScreen::updateSignature(int number, const QString &html) {
  // Each signature has its own quiet time, so a switch to another signature
  // still saves what was typed into this one.
  // The editor's markup is stored only as the sanitiser leaves it.
  Debounce::instance().run(QStringLiteral("update_signature") + QString::number(number), 250,
                           [number, html = HtmlSanitizer::sanitize(html)] {
                             QList<MailSignatureEntity> list = currentUserRecord().userMailSignatures();
                             bool found = false;
                             for (MailSignatureEntity &s : list)
                               if (s.number == number) {
                                 s.signature = html;
                                 found = true;
                               }
                             if (found)
                               updateUserField([list](UserEntity &u) { u.mailSignatures = list; });
                           });
}

void MailPrefScreen::setDefaultSignature(const QString &email, std::optional<int> number) {
  updateUserField([email, number](UserEntity &u) {
    QMap<QString, int> defaults = u.userDefaultSignatures();
    if (number)
      defaults.insert(email, *number);
    else
      defaults.remove(email);
    u.defaultSignatures = defaults;
  });
}

void MailPrefScreen::build(QVBoxLayout *col, QWidget *body) {
  const UserEntity user = currentUserRecord();
  const LocalPrefEntity *pref = settings::pref();
  const QList<OAuthEntity> accounts = pref && pref->mailOAuths ? *pref->mailOAuths : QList<OAuthEntity>();
  QPointer<MailPrefScreen> self(this);

  col->addWidget(SettingsUi::sectionHeader(QStringLiteral("Appearance"), body));
  using M = MailContentThemeType;
  col->addWidget(SettingsUi::choiceRow<M>(
      QStringLiteral("Email content theme"), QStringLiteral("mail_content_theme"),
      std::vector<M>(allMailContentThemeTypes.begin(), allMailContentThemeTypes.end()),
      user.mailContentThemeType.value_or(M::followZarizoTheme),
      [](const M &m) { return MailContentThemeTypeX::getTitle(m); },
      [](const M &m) { updateUserField([m](UserEntity &u) { u.mailContentThemeType = m; }); }, body));

  col->addWidget(SettingsUi::sectionHeader(QStringLiteral("Account color"), body));
  const QMap<QString, QString> colors = user.userMailColors();
  for (const OAuthEntity &a : accounts) {
    const QString stored = colors.value(a.email);
    const QColor swatch = QColor(stored).isValid() ? QColor(stored) : QColor(Qt::transparent);
    const QString email = a.email;
    col->addWidget(SettingsUi::userRecordRow(SettingsUi::row(
        email,
        SettingsUi::dropDown(
            Utils::getColorString(stored), [email] { return new MailColorPickerWidget(email); }, body,
            QStringLiteral("mail_color_") + email, swatch, 180, 140),
        body, QStringLiteral("mailColorRow"))));
  }

  col->addWidget(SettingsUi::sectionHeader(QStringLiteral("Signature Lists"), body));
  const QList<MailSignatureEntity> signatures = user.userMailSignatures();
  const std::optional<int> edited = edited_;
  PopupMenu *chooser = SettingsUi::dropDown(
      edited ? signatureTitle(*edited) : QStringLiteral("Select signature"),
      [self, signatures, edited] {
        std::vector<SelectionWidget::Item> items;
        for (const MailSignatureEntity &s : signatures) {
          SelectionWidget::Item item;
          item.title = signatureTitle(s.number);
          item.selected = edited == s.number;
          const int number = s.number;
          item.onSelect = [self, number] {
            if (self)
              self->editSignature(number);
          };
          items.push_back(std::move(item));
        }
        SelectionWidget::Item create;
        create.title = QStringLiteral("+ Create new");
        create.onSelect = [self] {
          if (self)
            self->createSignature();
        };
        items.push_back(std::move(create));
        return new SelectionWidget(std::move(items));
      },
      body, QStringLiteral("signature_chooser"), std::nullopt, 440);
  col->addWidget(chooser);
  if (QWidget *note = SettingsUi::userRecordNote(chooser, body))
    col->addWidget(note);
  if (edited) {
    QString html;
    for (const MailSignatureEntity &s : signatures)
      if (s.number == *edited)
        html = s.signature;
    // Another signature gets an editor of its own, loaded with its text.
    if (signatureBox_ && boxNumber_ != *edited) {
      delete signatureBox_.data();
      boxNumber_ = -1;
    }
    if (!signatureBox_) {
      signatureBox_ = makeSignatureBox(*edited, html);
      boxNumber_ = *edited;
    }
    col->addWidget(signatureBox_);
    signatureBox_->show();
    ZarizoButtonStyle style;
    style.padding = EdgeInsets::symmetric(12, 6);
    style.borderRadius = CornerRadii::circular(6);
    auto *remove = new ZarizoButton(style, ZarizoButtonAnimationType::scale, body);
    remove->setObjectName(QStringLiteral("deleteSignature"));
    remove->setFocusPolicy(Qt::TabFocus);
    remove->setLabel(QStringLiteral("Delete Signature"), ThemeContext::bodyMedium(), &ThemeContext::error);
    remove->setOnTap([self] {
      if (self)
        self->deleteEditedSignature();
    });
    auto *holder = new QWidget(body);
    auto *h = new QHBoxLayout(holder);
    h->setContentsMargins(0, 0, 0, 0);
    h->addStretch(1);
    h->addWidget(remove);
    col->addWidget(holder);
  }

  if (!edited && signatureBox_) {
    delete signatureBox_.data();
    boxNumber_ = -1;
  }

  col->addWidget(SettingsUi::sectionHeader(QStringLiteral("Default signature"), body));
  const QMap<QString, int> defaults = user.userDefaultSignatures();
  std::vector<std::optional<int>> options = {std::nullopt};
  for (const MailSignatureEntity &s : signatures)
    options.push_back(s.number);
  for (const OAuthEntity &a : accounts) {
    const QString email = a.email;
    col->addWidget(SettingsUi::choiceRow<std::optional<int>>(
        email, QStringLiteral("default_signature_") + email, options,
        std::optional<std::optional<int>>(defaultSignatureOf(defaults, email, signatures)),
        [](const std::optional<int> &n) { return n ? signatureTitle(*n) : QStringLiteral("None"); },
        [self, email](const std::optional<int> &n) {
          if (self)
            self->setDefaultSignature(email, n);
        },
        body));
  }
}

} // namespace zarizo

#include "moc_mail_chat_pref_screens.cpp"
