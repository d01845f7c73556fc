#include "features/mail/presentation/compose/mail_edit_screen.h"

#include "components/controls/button/zarizo_button.h"
#include "components/controls/control_icon/control_icon.h"
#include "components/controls/keyboard/app_focus.h"
#include "components/controls/keyboard/keyboard_shortcut.h"
#include "components/controls/keyboard/logical_keyboard_key.h"
#include "components/controls/tag_editor/chip_input_field.h"
#include "components/controls/wrap_layout/wrap_layout.h"
#include "components/controls/zoom/zoom_factor.h"
#include "config/core/providers.h"
#include "config/database/local_db.h"
#include "config/theme/theme_context.h"
#include "features/auth/application/auth_controller.h"
#include "features/auth/domain/fake_user.h"
#include "features/auth/domain/mail_signature_entity.h"
#include "features/common/analytics/log_event.h"
#include "features/common/controls/zarizo_app_bar.h"
#include "features/common/popups/popup_menu.h"
#include "features/mail/application/mail_action.h"
#include "features/mail/application/mail_draft_keeper.h"
#include "features/mail/presentation/compose/mail_editor_toolbar.h"
#include "features/mail/presentation/compose/rich_mail_editor.h"
#include "features/preference/application/local_pref_controller.h"
#include "features/preference/domain/o_auth_entity.h"

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>
#include <QToolButton>
#include <QUuid>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

namespace zarizo {

// One session's draft saves, one at a time: a save asked for while another
// runs waits for it, so a new draft is made once and every later save
// updates it. Outlives the window's session (a save may end after it).
struct ComposeDraftSaver {
  std::optional<QString> draftId;
  bool running = false;
  // The save waiting for the running one: its content, banner wish and
  // whether it is the last one (after the close).
  std::optional<ComposedMail> pending;
  bool pendingBanner = false;
  bool pendingFinal = false;
  // Sends wait for a running save, for its draft id.
  std::function<void()> whenIdle;
  MailEditValues reopenValues;

  // Edits of the window so far; a save of older content than this does
  // not end the kept copy.
  int latestEdit = 0;
  std::shared_ptr<MailDraftKeeper> keeper;
  // Told when the first save gives the draft its id: the window's discard
  // button and keys need it.
  std::function<void()> onDraftId;

  void save(ComposedMail mail, bool addToBanner, bool final, const MailEditValues &values) {
    reopenValues = values;
    if (draftId)
      mail.draftId = draftId;
    // Kept on disk until an account confirms it: a quit while the save is
    // on its way (or before it starts) loses nothing.
    if (keeper)
      keeper->keep(mail);
    if (running) {
      pending = std::move(mail);
      pendingBanner = pendingBanner || addToBanner;
      pendingFinal = pendingFinal || final;
      return;
    }
    start(std::move(mail), addToBanner, final);
  }

  void start(ComposedMail mail, bool addToBanner, bool final) {
    running = true;
    if (draftId)
      mail.draftId = draftId;
    // The caller holds the saver in a shared_ptr; keep it alive to the end.
    auto self = selfRef.lock();
    const int edit = latestEdit;
    const QString messageId = mail.messageId.value_or(QString());
    MailAction::saveDarft(MailEntity::fromComposed(mail), addToBanner,
                          [self, final, edit, messageId](const std::optional<MailEntity> &saved) {
                            if (self)
                              self->finished(saved, final, edit, messageId);
                          });
  }

  void finished(const std::optional<MailEntity> &saved, bool final, int edit, const QString &messageId) {
    running = false;
    const bool hadId = draftId && !draftId->isEmpty();
    if (saved && saved->draftId())
      draftId = saved->draftId();
    if (!hadId && draftId && !draftId->isEmpty() && onDraftId)
      onDraftId();
    if (saved && !pending && edit == latestEdit && keeper)
      keeper->release(messageId);
    if (!saved && final && !pending) {
      // The window is gone: offer the mail back rather than lose it.
      MailEditValues values = reopenValues;
      values.draftId = draftId;
      mailActionServices().showToast(
          QStringLiteral("Failed to save draft"), QStringLiteral("Reopen"),
          [values] { mailActionServices().showCompose(values); }, true);
    }
    if (pending) {
      ComposedMail next = std::move(*pending);
      pending.reset();
      const bool banner = pendingBanner, last = pendingFinal;
      pendingBanner = pendingFinal = false;
      start(std::move(next), banner, last);
      return;
    }
    if (whenIdle) {
      auto fn = std::move(whenIdle);
      whenIdle = nullptr;
      fn();
    }
  }

  std::weak_ptr<ComposeDraftSaver> selfRef;
  static std::shared_ptr<ComposeDraftSaver> make() {
    auto s = std::make_shared<ComposeDraftSaver>();
    s->selfRef = s;
    return s;
  }
};

// The scrolling body's content, as wide and at least as tall as what the
// area shows: it paints all of itself in the window's colour and says so,
// so that what lies under it (the area, the panel and the window behind
// the panel) is not painted as well wherever it covers them: the whole
// body, each time the panel appears.
class ComposeContent : public QWidget {
public:
  explicit ComposeContent(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }
  void setColour(const QColor &colour) {
    if (colour == colour_)
      return;
    colour_ = colour;
    update();
  }

protected:
  void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), colour_); }

private:
  QColor colour_ = Qt::white;
};

namespace {

QString newUuid() {
  return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

MailComposeUser placeholderUser() {
  const UserEntity &u = fakeUser();
  return {u.email.value_or(QString()), u.name.value_or(QString())};
}

QFrame *divider(QWidget *parent, int margin = 0) {
  auto *line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setObjectName(QStringLiteral("composeDivider"));
  line->setFixedHeight(1);
  line->setContentsMargins(margin, 0, margin, 0);
  line->setStyleSheet(QStringLiteral("color:#33808080;background:#33808080;border:none;"));
  return line;
}

QLabel *rowLabel(const QString &text, QWidget *parent) {
  auto *label = new QLabel(text, parent);
  label->setMinimumWidth(44);
  label->setStyleSheet(QStringLiteral("color:#888;"));
  return label;
}

// A tooltip shows rich text whenever its text looks like markup; mail text
// is escaped into one that shows it as written.
QString plainToolTip(const QString &text) {
  return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

QString userText(const MailUserEntity &u) {
  if (u.name && !u.name->isEmpty())
    return QStringLiteral("%1 (%2)").arg(*u.name, u.address);
  return u.address;
}

MailComposeUser composeUser(const MailUserEntity &u) {
  return {u.address, u.name.value_or(QString())};
}

} // namespace

MailEditScreen::Sources &MailEditScreen::sources() {
  static Sources s = [] {
    Sources d;
    d.signatures = [] {
      ProviderContainer *c = currentContainer();
      auto auth = c ? c->readIfExists(authControllerProvider) : nullptr;
      return auth && auth->state().isSignedIn() ? auth->state().userMailSignatures()
                                                : QList<MailSignatureEntity>();
    };
    d.defaultSignatures = [] {
      ProviderContainer *c = currentContainer();
      auto auth = c ? c->readIfExists(authControllerProvider) : nullptr;
      return auth && auth->state().isSignedIn() ? auth->state().userDefaultSignatures()
                                                : QMap<QString, int>();
    };
    d.accounts = [] {
      ProviderContainer *c = currentContainer();
      auto prefs = c ? c->readIfExists(localPrefControllerProvider) : nullptr;
      const LocalPrefEntity *pref = prefs ? prefs->state().valueOrNull() : nullptr;
      return pref ? pref->mailOAuths.value_or(QList<OAuthEntity>()) : QList<OAuthEntity>();
    };
    d.searchContacts = [](QString text) -> QCoro::Task<QList<ConnectionEntity>> {
      ProviderContainer *c = currentContainer();
      auto prefs = c ? c->readIfExists(localPrefControllerProvider) : nullptr;
      if (!prefs)
        co_return {};
      co_return co_await prefs->searchConnectionList(text);
    };
    d.placeholder = placeholderUser;
    d.keeper = [] { return appMailDraftKeeper(); };
    d.fetchAttachments =
        [](QStringList ids, QString host, QString messageId,
           MailEntityType type) -> QCoro::Task<std::optional<QMap<QString, std::optional<QByteArray>>>> {
      MailListController *list = mailActionServices().mailList ? mailActionServices().mailList() : nullptr;
      if (!list)
        co_return std::nullopt;
      co_return co_await list->fetchAttachments(ids, host, messageId, type);
    };
    return d;
  }();
  return s;
}

MailEditScreen::MailEditScreen(QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("mailEditScreen"));
  setAcceptDrops(true);
  setAutoFillBackground(true);
  autosave_.setSingleShot(true);
  autosave_.setInterval(autosaveMs);
  connect(&autosave_, &QTimer::timeout, this, [this] {
    if (open_ && isEdited() && !busy_)
      saveDraft(false);
  });
  build();
  applyColours();
  ThemeContext::onChanged(this, [this] { applyColours(); });
  // The event loop is over once the app quits: a save started then never
  // reaches the account, so the content is put on disk first.
  connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { keepForExit(); });
}

MailEditScreen::~MailEditScreen() {
  // A window taken down with the app saves what it holds (and keeps it on
  // disk, as the save will not finish).
  if (open_ && (isEdited() || values_.fromDraftBanner) && !busy_) {
    // Only the save: the header is not drawn again for a window on its way
    // out (its new chips would be parented to widgets being taken down).
    tearingDown_ = true;
    saveDraft(!closedByUser_);
  }
}

void MailEditScreen::applyColours() {
  // The window, its body and its toolbar strip share the theme's outline
  // colour (named by id: the app's style sheet outranks palettes).
  // The body's content paints its own, opaque, and the header on it shows
  // it through.
  const QString colour = ThemeContext::outline().name();
  setStyleSheet(QStringLiteral("#mailEditScreen, #composeScroll, #composeScroll > QWidget, "
                               "#composeAttachments, #mailEditorToolbar, #toolbarScroll, "
                               "#toolbarScroll > QWidget, #toolbarRow { background: %1; }")
                    .arg(colour));
  if (content_)
    content_->setColour(QColor(colour));
}

void MailEditScreen::keepForExit() {
  if (!open_ || busy_ || !saver_ || !(isEdited() || values_.fromDraftBanner))
    return;
  ComposedMail mail = composed(true);
  if (saver_->draftId)
    mail.draftId = saver_->draftId;
  if (saver_->keeper)
    saver_->keeper->keep(mail);
  flushCacheBeforeExit();
}

void MailEditScreen::build() {
  auto *root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);

  appBar_ = new ZarizoAppBar({}, title(), {}, this);
  appBar_->setObjectName(QStringLiteral("composeAppBar"));
  rebuildAppBar(true);
  root->addWidget(appBar_);
  root->addWidget(divider(this));

  scroll_ = new QScrollArea(this);
  scroll_->setObjectName(QStringLiteral("composeScroll"));
  // The thin thumb of the app's other scrolling panes, drawn from the app's
  // sheet: the style's own bar fills its tall groove with a gradient in
  // bands on the GUI's thread pool, and the window's paint waited for them.
  // Named before anything styles it, as the style measures a bar once.
  auto *bar = new QScrollBar(Qt::Vertical);
  bar->setObjectName(QStringLiteral("thinScrollBar"));
  scroll_->setVerticalScrollBar(bar);
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // A click on a row that takes no keys (the From row, a label) leaves them
  // where they were; the scroll area itself has nothing to type into.
  scroll_->setFocusPolicy(Qt::NoFocus);
  auto *content = new ComposeContent(scroll_);
  content_ = content;
  content->setObjectName(QStringLiteral("composeContent"));
  auto *column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  header_ = new QWidget(content);
  header_->setObjectName(QStringLiteral("composeHeader"));
  headerLayout_ = new QVBoxLayout(header_);
  headerLayout_->setContentsMargins(16, 0, 16, 0);
  headerLayout_->setSpacing(0);

  // To, with the Cc and Bcc toggles.
  auto *toRow = new QWidget(header_);
  toRow->setMinimumHeight(42);
  auto *toLine = new QHBoxLayout(toRow);
  toLine->setContentsMargins(0, 4, 0, 4);
  toLine->addWidget(rowLabel(QStringLiteral("To"), toRow));
  toField_ = makeRecipientField(ComposeFocus::to);
  toLine->addWidget(toField_, 1);
  ccToggle_ = new QPushButton(QStringLiteral("Cc"), toRow);
  ccToggle_->setObjectName(QStringLiteral("ccToggle"));
  ccToggle_->setFlat(true);
  ccToggle_->setFocusPolicy(Qt::NoFocus);
  connect(ccToggle_, &QPushButton::clicked, this, [this] { showCcRow(); });
  bccToggle_ = new QPushButton(QStringLiteral("Bcc"), toRow);
  bccToggle_->setObjectName(QStringLiteral("bccToggle"));
  bccToggle_->setFlat(true);
  bccToggle_->setFocusPolicy(Qt::NoFocus);
  connect(bccToggle_, &QPushButton::clicked, this, [this] { showBccRow(); });
  toLine->addWidget(ccToggle_);
  toLine->addWidget(bccToggle_);
  headerLayout_->addWidget(toRow);
  headerLayout_->addWidget(divider(header_));

  const auto extraRow = [this](const QString &label, ComposeFocus field, QPointer<ChipInputField> &out) {
    auto *row = new QWidget(header_);
    auto *col = new QVBoxLayout(row);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto *line = new QWidget(row);
    line->setMinimumHeight(42);
    auto *h = new QHBoxLayout(line);
    h->setContentsMargins(0, 4, 0, 4);
    h->addWidget(rowLabel(label, line));
    out = makeRecipientField(field);
    h->addWidget(out, 1);
    col->addWidget(line);
    col->addWidget(divider(row));
    headerLayout_->addWidget(row);
    return row;
  };
  ccRow_ = extraRow(QStringLiteral("Cc"), ComposeFocus::cc, ccField_);
  bccRow_ = extraRow(QStringLiteral("Bcc"), ComposeFocus::bcc, bccField_);

  auto *fromRow = new QWidget(header_);
  fromRow->setMinimumHeight(42);
  auto *fromLine = new QHBoxLayout(fromRow);
  fromLine->setContentsMargins(0, 0, 0, 0);
  fromLine->addWidget(rowLabel(QStringLiteral("From"), fromRow));
  auto *fromContent = new QWidget;
  auto *fromInner = new QHBoxLayout(fromContent);
  fromInner->setContentsMargins(0, 0, 0, 0);
  fromInner->setSpacing(4);
  fromLabel_ = new QLabel(fromContent);
  fromLabel_->setObjectName(QStringLiteral("composeFromText"));
  fromLabel_->setTextFormat(Qt::PlainText);
  fromInner->addWidget(fromLabel_);
  fromInner->addWidget(
      new IconView(ControlIcon::glyph(59682), 14, &ThemeContext::outlineVariant, fromContent));
  fromInner->addStretch(1);
  ZarizoButtonStyle fromStyle;
  fromStyle.height = 42;
  fromStyle.alignment = Qt::AlignLeft | Qt::AlignVCenter;
  PopupMenuOptions fromMenu;
  fromMenu.borderRadius = 6;
  fromMenu.width = 420;
  fromMenu.popup = [this]() -> QWidget * {
    SelectionWidget::Of<MailUserEntity> list;
    const QList<MailUserEntity> choices = senderChoices();
    list.items.assign(choices.begin(), choices.end());
    list.current = from_;
    list.getTitle = [](const MailUserEntity &u) { return u.address; };
    list.getDescription = [](const MailUserEntity &u) { return u.name.value_or(QString()); };
    QPointer<MailEditScreen> self(this);
    list.onSelect = [self](const MailUserEntity &u) {
      if (self)
        self->pickSender(u);
    };
    return list.build();
  };
  fromButton_ = new PopupMenu(fromContent, PopupMenuLocation::bottom, fromStyle, MenuOpenTrigger::tap,
                              std::move(fromMenu), fromRow);
  fromButton_->setObjectName(QStringLiteral("composeFrom"));
  // The row's free width, the account's text from its left.
  fromButton_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  fromLine->addWidget(fromButton_, 1);
  headerLayout_->addWidget(fromRow);
  headerLayout_->addWidget(divider(header_));

  auto *subjectRow = new QWidget(header_);
  subjectRow->setMinimumHeight(42);
  auto *subjectLine = new QHBoxLayout(subjectRow);
  subjectLine->setContentsMargins(0, 0, 0, 0);
  subjectField_ = new QLineEdit(subjectRow);
  subjectField_->setObjectName(QStringLiteral("composeSubject"));
  subjectField_->setPlaceholderText(QStringLiteral("Subject"));
  subjectField_->setFrame(false);
  subjectField_->installEventFilter(this);
  connect(subjectField_, &QLineEdit::textEdited, this, [this] { markEdited(); });
  connect(subjectField_, &QLineEdit::textChanged, this, [this] { refreshSubjectRow(); });
  subjectLine->addWidget(subjectField_);
  // Away from the subject the row is one line of text; a press on it goes
  // back to the input.
  // Mail text ("<b>Re: plans</b>", a name with "<") shows as it is written,
  // never as markup.
  subjectText_ = new QLabel(subjectRow);
  subjectText_->setObjectName(QStringLiteral("composeSubjectText"));
  subjectText_->setTextFormat(Qt::PlainText);
  subjectText_->setCursor(Qt::IBeamCursor);
  subjectText_->setMinimumWidth(1);
  subjectText_->installEventFilter(this);
  subjectLine->addWidget(subjectText_, 1);
  headerLayout_->addWidget(subjectRow);
  headerLayout_->addWidget(divider(header_));

  notice_ = new QLabel(header_);
  notice_->setObjectName(QStringLiteral("composeNotice"));
  notice_->setTextFormat(Qt::PlainText);
  notice_->setWordWrap(true);
  notice_->setStyleSheet(QStringLiteral("color:#d32f2f;padding:4px 0;"));
  notice_->hide();
  headerLayout_->addWidget(notice_);
  column->addWidget(header_);

  controller_ = new RichMailEditorController(this);
  RichMailEditorEvents events;
  events.onChangeContent = [this](const QString &html) { onChangeContent(html); };
  events.onKeyDown = [this](std::optional<int> code) { onEditorKeyDown(code); };
  events.onKeyUp = [this](std::optional<int> code) {
    if (code)
      pressedCodes_.removeAll(*code);
    // The page keeps the caret in sight within its own view only; after
    // each key the window's scroll brings the caret's line into sight.
    followCaret();
  };
  events.onFocus = [this] { onEditorFocus(); };
  events.onBlur = [this] { editorFocused_ = false; };
  events.onMouseDown = [this] {
    if (toolbar_)
      toolbar_->hideMenu();
  };
  events.onInit = [this] { onEditorInit(); };
  events.onScroll = [this] { followCaret(); };
  events.onImageUpload = [this](const QJsonObject &file) {
    // A picture dropped on or pasted into the body goes in as a data: image;
    // it becomes an inline part when the mail is built.
    const QString data = file.value(QStringLiteral("base64")).toString();
    if (!data.startsWith(QLatin1String("data:image/")))
      return;
    const QString name = file.value(QStringLiteral("name")).toString();
    controller_->insertHtml(QStringLiteral("<img src=\"%1\" data-filename=\"%2\">")
                                .arg(data.toHtmlEscaped(), name.toHtmlEscaped()));
  };
  RichMailEditorSettings settings;
  settings.hint = QStringLiteral("Write your message here...");
  settings.height = 300;
  editor_ = new RichMailEditor(controller_, events, settings, content);
  auto *editorBox = new QWidget(content);
  auto *editorPad = new QVBoxLayout(editorBox);
  editorPad->setContentsMargins(10, 6, 10, 6);
  editorPad->addWidget(editor_);
  column->addWidget(editorBox);
  column->addStretch(1);
  scroll_->setWidget(content);
  scroll_->viewport()->installEventFilter(this);
  // The editor's web view covers only what the area shows of the body.
  editor_->setOuterScroll(scroll_);
  root->addWidget(scroll_, 1);

  attachmentStrip_ = new QWidget(this);
  attachmentStrip_->setObjectName(QStringLiteral("composeAttachments"));
  auto *stripColumn = new QVBoxLayout(attachmentStrip_);
  stripColumn->setContentsMargins(0, 0, 0, 0);
  stripColumn->addWidget(divider(attachmentStrip_, 16));
  auto *gridBox = new QWidget(attachmentStrip_);
  // Chips run from the left and wrap, however wide the window is.
  attachmentGrid_ = new WrapLayout(gridBox, 8, 8);
  attachmentGrid_->setContentsMargins(16, 8, 4, 12);
  stripColumn->addWidget(gridBox);
  attachmentStrip_->hide();
  root->addWidget(attachmentStrip_);

  root->addWidget(divider(this));
  toolbar_ = new MailEditorToolbar(controller_, {}, this);
  toolbar_->setFixedHeight(48);
  toolbar_->onFilesPicked = [this](const QStringList &paths) { addFiles(paths); };
  toolbar_->onSignaturePicked = [this](int number) { pickSignature(number); };
  root->addWidget(toolbar_);

  dropOverlay_ = new QLabel(QStringLiteral("Drop to Attach"), this);
  dropOverlay_->setObjectName(QStringLiteral("composeDropOverlay"));
  dropOverlay_->setAlignment(Qt::AlignCenter);
  QFont big = dropOverlay_->font();
  big.setPointSizeF(big.pointSizeF() * 2);
  dropOverlay_->setFont(big);
  dropOverlay_->setStyleSheet(
      QStringLiteral("background:palette(window);border:2px dashed #8ba0ff;border-radius:8px;margin:16px;"));
  dropOverlay_->hide();
}

namespace {
// One recipient in its row. It draws its own box: the tag field names its
// tags after their places, so no style sheet could pick them out.
class RecipientChip : public QWidget {
public:
  static constexpr int height = 26;
  static constexpr double radius = 6;

  RecipientChip(bool address, QWidget *parent) : QWidget(parent), address_(address) {
    setFixedHeight(height);
    setProperty("invalidAddress", !address);
  }
  bool isAddress() const { return address_; }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor fill = ThemeContext::isDarkMode() ? ThemeContext::surfaceTint() : ThemeContext::scrim();
    QRectF box = QRectF(rect());
    p.setPen(Qt::NoPen);
    if (!address_) {
      // A text that is no address keeps its place, ringed in the error colour.
      p.setPen(QPen(ThemeContext::colorScheme().error, 1));
      box.adjust(0.5, 0.5, -0.5, -0.5);
    }
    p.setBrush(fill);
    p.drawRoundedRect(box, radius, radius);
  }

private:
  bool address_;
};
} // namespace

ChipInputField *MailEditScreen::makeRecipientField(ComposeFocus field) {
  ChipInputField::Options o;
  o.hintText = QString();
  o.inputHeight = 26;
  // A name with spaces stays one recipient: a comma, a semicolon and Enter
  // (or leaving the field) end one, and a space ends a whole address
  // (the key filter).
  o.delimiters = {QStringLiteral(","), QStringLiteral(";")};
  o.tagBuilder = [this, field](int index, QWidget *parent) -> QWidget * {
    const MailUserEntity user = listOf(field).value(index);
    auto *chip = new RecipientChip(isMailAddress(user.address), parent);
    auto *row = new QHBoxLayout(chip);
    row->setContentsMargins(8, 0, 4, 0);
    row->setSpacing(4);
    const bool named = user.name && !user.name->isEmpty();
    auto *label =
        new QLabel(named ? QStringLiteral("%1 (%2)").arg(*user.name, user.address) : user.address, chip);
    label->setTextFormat(Qt::PlainText);
    // What was typed stays as typed, but one that is no address says so
    // before the mail goes anywhere.
    label->setToolTip(plainToolTip(
        chip->isAddress() ? user.address : QStringLiteral("Not an e-mail address: ") + user.address));
    row->addWidget(label);
    auto *x = new QToolButton(chip);
    x->setText(QStringLiteral("✕"));
    x->setAutoRaise(true);
    x->setFocusPolicy(Qt::NoFocus);
    x->setFixedSize(16, 16);
    connect(x, &QToolButton::clicked, this, [this, field, index] { removeRecipient(field, index); });
    row->addWidget(x);
    return chip;
  };
  o.endsAtDelimiter = [](const QString &before) { return recipientTextIsWhole(before); };
  o.onTagChanged = [this, field](const QString &text) {
    for (const MailUserEntity &user : typedRecipients(text))
      addRecipient(field, user);
  };
  o.onDeleteTagAction = [this, field] {
    if (!listOf(field).isEmpty())
      removeRecipient(field, int(listOf(field).size()) - 1);
  };
  o.findSuggestions = [this](QString text) -> QCoro::Task<QList<QVariant>> {
    if (text.trimmed().isEmpty())
      co_return {};
    QPointer<MailEditScreen> self(this);
    const QList<ConnectionEntity> contacts = co_await sources().searchContacts(text);
    if (!self)
      co_return {};
    self->suggestions_ = rankSuggestions(contacts, text);
    QList<QVariant> out;
    for (int i = 0; i < self->suggestions_.size(); ++i)
      out << i;
    co_return out;
  };
  o.suggestionBuilder = [this](ChipInputField *, const QVariant &v, int, int, bool highlighted,
                               const std::optional<QString> &) -> QWidget * {
    const MailUserEntity user = suggestions_.value(v.toInt());
    auto *row = new QWidget();
    row->setFixedHeight(46);
    auto *col = new QVBoxLayout(row);
    col->setContentsMargins(12, 6, 12, 6);
    col->setSpacing(4);
    auto *address = new QLabel(user.address, row);
    address->setTextFormat(Qt::PlainText);
    col->addWidget(address);
    if (user.name && !user.name->isEmpty()) {
      auto *name = new QLabel(*user.name, row);
      name->setTextFormat(Qt::PlainText);
      name->setStyleSheet(QStringLiteral("color:#888;font-size:11px;"));
      col->addWidget(name);
    }
    if (highlighted)
      row->setStyleSheet(QStringLiteral("background:#22808080;"));
    return row;
  };
  o.onSelectOptionAction = [this, field](const QVariant &v) {
    const MailUserEntity user = suggestions_.value(v.toInt());
    suggestions_.clear();
    if (!user.address.isEmpty())
      addRecipient(field, user);
  };
  auto *chips = new ChipInputField(std::move(o), header_);
  chips->setObjectName(field == ComposeFocus::to   ? QStringLiteral("composeTo")
                       : field == ComposeFocus::cc ? QStringLiteral("composeCc")
                                                   : QStringLiteral("composeBcc"));
  chips->textField()->installEventFilter(this);
  return chips;
}

QList<MailUserEntity> &MailEditScreen::listOf(ComposeFocus field) {
  return field == ComposeFocus::cc ? cc_ : field == ComposeFocus::bcc ? bcc_ : to_;
}

ChipInputField *MailEditScreen::recipientField(ComposeFocus which) const {
  return which == ComposeFocus::cc    ? ccField_.data()
         : which == ComposeFocus::bcc ? bccField_.data()
                                      : toField_.data();
}

QString MailEditScreen::subject() const {
  return subjectField_->text();
}

std::optional<QString> MailEditScreen::draftId() const {
  if (saver_ && saver_->draftId)
    return saver_->draftId;
  return values_.draftId;
}

QString MailEditScreen::title() const {
  return values_.viewTitle && !values_.viewTitle->isEmpty() ? *values_.viewTitle
                                                            : QStringLiteral("New Message");
}

QString MailEditScreen::notice() const {
  return notice_->isVisible() ? notice_->text() : QString();
}

void MailEditScreen::open(const MailEditValues &values) {
  // A window already open with edits keeps them as a draft before it
  // starts over.
  if (open_ && (isEdited() || values_.fromDraftBanner) && !busy_)
    saveDraft(true);
  autosave_.stop();
  ++session_;
  // From here on the window owns the keyboard, even before a field of it
  // has the focus: the lists' one-key commands stand back at once.
  mailInputDraftEditListener().setValue(QPointer<QWidget>(this));
  values_ = values;
  open_ = true;
  opening_ = true;
  bodyReady_ = false;
  subjectOnTheWay_ = false;
  typedWhileOpening_.clear();
  typedForBody_.clear();
  handingOver_ = false;
  showCc_ = !values.cc.empty();
  showBcc_ = !values.bcc.empty();
  dragOver_ = false;
  focus_ = ComposeFocus::none;
  suggestions_.clear();
  attachments_.clear();
  inlineImages_.clear();
  failedFiles_.clear();
  busy_ = closedByUser_ = sendWhenReady_ = false;
  signatureBlock_.reset();
  editorHtml_.reset();
  bodyEdited_ = false;
  otherEdited_ = values.restored;
  addressesBlocked_ = false;
  downloadsRunning_ = 0;
  forgetHeldKeys();
  messageId_ = newUuid();
  saver_ = ComposeDraftSaver::make();
  saver_->draftId = values.draftId;
  saver_->keeper = sources().keeper ? sources().keeper() : nullptr;
  saver_->onDraftId = [self = QPointer<MailEditScreen>(this), session = session_] {
    if (self && self->session_ == session && self->open_ && !self->tearingDown_)
      self->rebuildAppBar(false);
  };

  from_ = resolveSender(values.from, sources().accounts(), sources().placeholder());
  const auto users = [](const std::vector<MailComposeUser> &list) {
    QList<MailUserEntity> out;
    for (const MailComposeUser &u : list)
      out << MailUserEntity{u.address, u.name.isEmpty() ? std::nullopt : std::optional<QString>(u.name),
                            std::nullopt};
    return out;
  };
  to_ = users(values.to);
  cc_ = users(values.cc);
  bcc_ = users(values.bcc);
  subjectField_->setText(values.subject.value_or(QString()));

  const QString body = values.bodyHtml.value_or(QString());
  if (values.prevMessageId) {
    for (const MailComposeFile &file : values.attachments) {
      if (!file.cid.isEmpty() && body.contains(QStringLiteral("cid:") + file.cid))
        inlineImages_.push_back(file);
      else
        attachments_.push_back(file);
    }
  }
  const QMap<QString, int> defaults = sources().defaultSignatures();
  if (defaults.contains(from_.address))
    signatureBlock_ = signatureBlock(sources().signatures(), defaults.value(from_.address));
  initialHtml_ = composeInitialHtml(body, signatureBlock_, inlineImages_);

  appBar_->setTitle(title());
  // Every opening starts at the top of its mail.
  scroll_->verticalScrollBar()->setValue(0);
  toolbar_->setSignatures(sources().signatures());
  rebuildHeader();
  rebuildAttachments();
  refreshNotice();
  editor_->setInitialText(initialHtml_, true);
  startDownloads(values);
  show();
  raise();
  Q_EMIT opened();
  // The header fields are the window's own: one the window starts in takes
  // the keys now, whether or not the body's page has started (on the first
  // compose after start, or on a loaded machine, that takes seconds).
  if (const ComposeFocus start = startField(); start != ComposeFocus::body) {
    focusTo(start);
    endOpening(start);
  } else if (QWidget *f = QApplication::focusWidget(); !f || !isAncestorOf(f)) {
    // The body is the page's: until it takes the focus the window holds
    // it, and keeps what is typed.
    setFocus(Qt::OtherFocusReason);
  }
  if (editor_->isStarted())
    onEditorInit();
}

ComposeFocus MailEditScreen::startField() const {
  if (to_.isEmpty())
    return ComposeFocus::to;
  return subjectField_->text().isEmpty() ? ComposeFocus::subject : ComposeFocus::body;
}

void MailEditScreen::startDownloads(const MailEditValues &values) {
  if (!values.prevMessageId || !values.from)
    return;
  QStringList missing;
  for (const MailComposeFile &f : values.attachments)
    if (f.data.isEmpty())
      missing << f.id;
  if (missing.isEmpty() || !sources().fetchAttachments)
    return;
  ++downloadsRunning_;
  const int session = session_;
  QPointer<MailEditScreen> self(this);
  [](QPointer<MailEditScreen> self, Sources::FetchTask task,
     int session) -> QCoro::Task<void> {
    const auto result = co_await std::move(task);
    if (!self || self->session_ != session)
      co_return;
    --self->downloadsRunning_;
    QMap<QString, std::optional<QByteArray>> bytes;
    if (result)
      bytes = *result;
    self->applyDownloads(bytes, session);
  }(self,
                  sources().fetchAttachments(missing, values.from->address, *values.prevMessageId,
                                             from_.type.value_or(MailEntityType::google)),
                  session);
}

void MailEditScreen::applyDownloads(const QMap<QString, std::optional<QByteArray>> &bytes, int session) {
  if (session != session_)
    return;
  bool inlineChanged = false;
  const auto settle = [&](std::vector<MailComposeFile> &list, bool isInline) {
    for (auto it = list.begin(); it != list.end();) {
      if (!it->data.isEmpty()) {
        ++it;
        continue;
      }
      const auto found = bytes.constFind(it->id);
      if (found != bytes.constEnd() && found.value() && !found.value()->isEmpty()) {
        it->data = *found.value();
        if (it->mimeType.isEmpty())
          it->mimeType = mediaTypeOf(it->name, it->data);
        inlineChanged = inlineChanged || isInline;
        ++it;
      } else {
        // A file that never came is named, not dropped unnoticed.
        if (!isInline)
          failedFiles_ << it->name;
        it = list.erase(it);
      }
    }
  };
  settle(attachments_, false);
  settle(inlineImages_, true);
  if (inlineChanged) {
    initialHtml_ = composeInitialHtml(values_.bodyHtml.value_or(QString()), signatureBlock_, inlineImages_);
    if (!bodyEdited_)
      editor_->setInitialText(initialHtml_, true);
  }
  rebuildAttachments();
  refreshNotice();
  if (sendWhenReady_ && downloadsRunning_ == 0) {
    sendWhenReady_ = false;
    // A failed file is named first; the next Send goes without it.
    if (failedFiles_.isEmpty())
      sendMail();
  }
}

void MailEditScreen::refreshNotice() {
  QStringList lines;
  if (addressesBlocked_) {
    const QStringList bad = notAddresses();
    if (bad.isEmpty())
      addressesBlocked_ = false;
    else
      lines << (bad.size() == 1
                    ? QStringLiteral("Not sent: \"%1\" is not an e-mail address.").arg(bad.first())
                    : QStringLiteral("Not sent: these are not e-mail addresses: %1.")
                          .arg(QStringLiteral("\"") + bad.join(QStringLiteral("\", \"")) +
                               QStringLiteral("\"")));
  }
  if (downloadsRunning_ > 0 && sendWhenReady_)
    lines << QStringLiteral("Sending once the attachments have downloaded…");
  if (!failedFiles_.isEmpty())
    lines << QStringLiteral("Not attached (download failed): ") + failedFiles_.join(QStringLiteral(", "));
  notice_->setText(lines.join(QLatin1Char('\n')));
  notice_->setVisible(!lines.isEmpty());
}

void MailEditScreen::rebuildHeader() {
  toField_->setLength(int(to_.size()));
  ccField_->setLength(int(cc_.size()));
  bccField_->setLength(int(bcc_.size()));
  ccRow_->setVisible(showCc_);
  bccRow_->setVisible(showBcc_);
  ccToggle_->setVisible(!showCc_);
  bccToggle_->setVisible(!showBcc_);
  fromLabel_->setText(userText(from_));
  rebuildAppBar(false);
  refreshSubjectRow();
}

QList<MailUserEntity> MailEditScreen::senderChoices() const {
  QList<MailUserEntity> items{from_};
  for (const OAuthEntity &a : sources().accounts())
    if (a.email != from_.address && (a.type == OAuthType::google || a.type == OAuthType::microsoft))
      items << MailUserEntity{a.email, a.name,
                              a.type == OAuthType::microsoft ? MailEntityType::microsoft
                                                             : MailEntityType::google};
  return items;
}

void MailEditScreen::rebuildAppBar(bool force) {
  const bool discard = draftId().has_value() && !draftId()->isEmpty();
  if (!force && discard == discardShown_)
    return;
  discardShown_ = discard;
  QPointer<MailEditScreen> self(this);
  const auto shortcut = [](const QString &title, LogicalKeyList keys,
                           QList<LogicalKeyList> alternatives = {}) {
    ZarizoButtonKeyboardShortcut k;
    k.title = title;
    k.keys = std::move(keys);
    k.subkeys = std::move(alternatives);
    // The window's own key handler acts on these keys; the button only
    // names them.
    k.onTrigger = [] { return false; };
    return k;
  };
  ZarizoAppBarButton closeItem;
  closeItem.key = QStringLiteral("composeClose");
  closeItem.icon = ControlIcon::close();
  closeItem.onTap = [self] {
    if (self)
      self->close(true);
  };
  ZarizoButtonOptions closeOptions;
  closeOptions.message = QStringLiteral("Close");
  closeOptions.shortcuts = {shortcut(QString(), {LogicalKeyboardKey::escape()})};
  closeOptions.tooltipLocation = ZarizoButtonTooltipLocation::right;
  closeItem.options = closeOptions;

  std::vector<ZarizoAppBarButton> trailing;
  if (discard) {
    ZarizoAppBarButton item;
    item.key = QStringLiteral("composeDiscard");
    item.icon = ControlIcon::glyph(59594);
    item.margin = EdgeInsets::symmetric(9, 0);
    item.onTap = [self] {
      if (self)
        self->deleteDraft();
    };
    ZarizoButtonOptions o;
    o.message = QStringLiteral("Discard Draft");
    o.shortcuts = {shortcut(QString(), {LogicalKeyboardKey::meta(), LogicalKeyboardKey::backspace()},
                            {{LogicalKeyboardKey::meta(), LogicalKeyboardKey::deleteKey()}})};
    o.tooltipLocation = ZarizoButtonTooltipLocation::left;
    item.options = o;
    trailing.push_back(item);
  }
  ZarizoAppBarButton sendItem;
  sendItem.key = QStringLiteral("composeSend");
  sendItem.backgroundColor = ThemeContext::primary();
  sendItem.child = [](QWidget *parent) -> QWidget * {
    auto *w = new QWidget(parent);
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(zoomedPx(8), 0, zoomedPx(10), 0);
    row->setSpacing(zoomedPx(6));
    row->addWidget(new IconView(ControlIcon::glyph(59562), 16, &ThemeContext::onPrimary, w));
    auto *label = new QLabel(QStringLiteral("Send"), w);
    label->setFont(ThemeContext::labelLarge().appFont().toFont(label->font()));
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, ThemeContext::onPrimary());
    label->setPalette(pal);
    row->addWidget(label);
    return w;
  };
  sendItem.onTap = [self] {
    if (self)
      self->sendMail();
  };
  ZarizoButtonOptions sendOptions;
  sendOptions.shortcuts = {shortcut(QString(), {LogicalKeyboardKey::meta(), LogicalKeyboardKey::enter()})};
  sendOptions.tooltipLocation = ZarizoButtonTooltipLocation::left;
  sendItem.options = sendOptions;
  trailing.push_back(sendItem);
  appBar_->setItems({closeItem}, std::move(trailing));
}

void MailEditScreen::refreshSubjectRow() {
  if (!subjectText_)
    return;
  const bool editing = focus_ == ComposeFocus::subject;
  const QString text = subjectField_->text();
  subjectText_->setText(text.isEmpty() ? QStringLiteral("Subject") : text);
  QPalette pal = subjectText_->palette();
  pal.setColor(QPalette::WindowText, text.isEmpty()
                                         ? subjectField_->palette().color(QPalette::PlaceholderText)
                                         : subjectField_->palette().color(QPalette::Text));
  subjectText_->setPalette(pal);
  subjectField_->setVisible(editing);
  subjectText_->setVisible(!editing);
}

void MailEditScreen::rebuildAttachments() {
  while (QLayoutItem *item = attachmentGrid_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  for (int i = 0; i < int(attachments_.size()); ++i) {
    const MailComposeFile &file = attachments_[i];
    auto *chip = new QFrame(attachmentStrip_);
    chip->setObjectName(QStringLiteral("attachment%1").arg(i));
    chip->setFixedSize(180, 38);
    chip->setStyleSheet(
        QStringLiteral("QFrame#attachment%1{background:#22808080;border-radius:8px;}").arg(i));
    auto *row = new QHBoxLayout(chip);
    row->setContentsMargins(10, 0, 4, 0);
    auto *name = new QLabel(chip);
    name->setTextFormat(Qt::PlainText);
    name->setText(name->fontMetrics().elidedText(file.name, Qt::ElideRight, 130));
    name->setToolTip(plainToolTip(file.name));
    row->addWidget(name, 1);
    auto *badge = new QToolButton(chip);
    badge->setObjectName(QStringLiteral("attachmentBadge"));
    badge->setFixedSize(24, 24);
    badge->setAutoRaise(true);
    badge->setFocusPolicy(Qt::NoFocus);
    badge->setText(file.data.isEmpty() ? QStringLiteral("…") : QStringLiteral("✕"));
    badge->setToolTip(file.data.isEmpty() ? QStringLiteral("Downloading") : QStringLiteral("Remove"));
    connect(badge, &QToolButton::clicked, this, [this, i] { removeAttachment(i); });
    row->addWidget(badge);
    attachmentGrid_->addWidget(chip);
  }
  attachmentStrip_->setVisible(!attachments_.empty());
}

void MailEditScreen::markEdited() {
  otherEdited_ = true;
  if (saver_)
    ++saver_->latestEdit;
  if (open_ && !busy_)
    autosave_.start();
  Q_EMIT changed();
}

void MailEditScreen::onChangeContent(const QString &html) {
  if (!open_)
    return;
  // The page reports its content again at times, unchanged: that is no
  // edit (counted as one, it kept a saved draft on disk waiting for a save
  // that never came).
  if (editorHtml_ == html)
    return;
  editorHtml_ = html;
  // Only the body's share of the edited mark follows the body: a blank
  // body does not undo changed recipients, subject or files.
  bodyEdited_ = bodyDiffers(html, initialHtml_);
  if (saver_)
    ++saver_->latestEdit;
  // Every change of an edited mail is saved: only a save of the newest
  // content ends its kept copy.
  if (isEdited() && !busy_)
    autosave_.start();
  Q_EMIT changed();
}

void MailEditScreen::addRecipient(ComposeFocus field, const MailUserEntity &user) {
  listOf(field).append(user);
  rebuildHeader();
  if (addressesBlocked_)
    refreshNotice();
  markEdited();
}

void MailEditScreen::removeRecipient(ComposeFocus field, int index) {
  QList<MailUserEntity> &list = listOf(field);
  if (index < 0 || index >= list.size())
    return;
  list.removeAt(index);
  rebuildHeader();
  // The warning follows what is left to mend, and goes with the last one.
  if (addressesBlocked_)
    refreshNotice();
  markEdited();
}

QStringList MailEditScreen::notAddresses() const {
  QStringList out;
  for (const QList<MailUserEntity> *list : {&to_, &cc_, &bcc_})
    for (const MailUserEntity &u : *list)
      if (!isMailAddress(u.address))
        out << u.address;
  return out;
}

MailEditValues MailEditScreen::currentValues() const {
  MailEditValues v;
  v.viewTitle = values_.viewTitle;
  v.from = composeUser(from_);
  for (const MailUserEntity &u : to_)
    v.to.push_back(composeUser(u));
  for (const MailUserEntity &u : cc_)
    v.cc.push_back(composeUser(u));
  for (const MailUserEntity &u : bcc_)
    v.bcc.push_back(composeUser(u));
  v.subject = subject();
  // The body as shown: quoted pictures are in it as data, so the files go
  // back as the regular attachments alone.
  v.bodyHtml = editorHtml_.value_or(initialHtml_);
  v.attachments = attachments_;
  // The window takes given files only for a mail that answers or carries
  // on another; its own id stands in for a new one's.
  v.prevMessageId = values_.prevMessageId ? values_.prevMessageId : std::optional<QString>(messageId_);
  v.threadId = values_.threadId;
  v.draftId = draftId();
  v.inReplyTo = values_.inReplyTo;
  v.references = values_.references;
  v.answerKind = values_.answerKind;
  v.restored = true;
  return v;
}

void MailEditScreen::addAttachment(MailComposeFile file) {
  attachments_.push_back(std::move(file));
  rebuildAttachments();
  markEdited();
}

void MailEditScreen::addFiles(const QStringList &paths) {
  // Read off the UI thread; a file that cannot be read is named.
  const int session = session_;
  QPointer<MailEditScreen> self(this);
  ++downloadsRunning_;
  auto reading = QtConcurrent::run([paths] {
    std::vector<std::pair<QString, std::optional<QByteArray>>> out;
    for (const QString &path : paths) {
      QFile file(path);
      if (file.open(QIODevice::ReadOnly))
        out.emplace_back(path, file.readAll());
      else
        out.emplace_back(path, std::nullopt);
    }
    return out;
  });
  [](QPointer<MailEditScreen> self,
     QFuture<std::vector<std::pair<QString, std::optional<QByteArray>>>> future,
     int session) -> QCoro::Task<void> {
    const auto files = co_await future;
    if (!self || self->session_ != session)
      co_return;
    --self->downloadsRunning_;
    for (const auto &[path, bytes] : files) {
      const QString name = QFileInfo(path).fileName();
      if (!bytes) {
        self->failedFiles_ << name;
        continue;
      }
      self->attachments_.push_back(
          MailComposeFile{newUuid(), name, newUuid(), mediaTypeOf(name, *bytes), *bytes});
    }
    self->rebuildAttachments();
    self->refreshNotice();
    self->markEdited();
    if (self->sendWhenReady_ && self->downloadsRunning_ == 0) {
      self->sendWhenReady_ = false;
      if (self->failedFiles_.isEmpty())
        self->sendMail();
    }
  }(self, reading, session);
}

void MailEditScreen::removeAttachment(int index) {
  if (index < 0 || index >= int(attachments_.size()))
    return;
  attachments_.erase(attachments_.begin() + index);
  rebuildAttachments();
  markEdited();
}

void MailEditScreen::pickSender(const MailUserEntity &account) {
  from_ = account;
  if (!from_.type)
    from_.type = MailEntityType::google;
  const QMap<QString, int> defaults = sources().defaultSignatures();
  if (defaults.contains(account.address))
    setSignature(defaults.value(account.address));
  rebuildHeader();
  markEdited();
}

void MailEditScreen::pickSignature(int number) {
  setSignature(number);
  markEdited();
}

void MailEditScreen::setSignature(int number) {
  QString html;
  bool found = false;
  for (const MailSignatureEntity &s : sources().signatures())
    if (s.number == number) {
      html = editorSafeHtml(s.signature);
      found = true;
    }
  const QString script =
      QStringLiteral(
          "(function(){var s=document.getElementById('%1');var h=%2;"
          "if(s){s.innerHTML=h;}else if(%3){var e=$('#summernote-2');"
          "e.summernote('code',e.summernote('code')+'<br><br><div id=\"%1\">'+h+'</div>');}"
          "$('#summernote-2').trigger('summernote.change',[$('#summernote-2').summernote('code')]);})();")
          .arg(QLatin1String(signatureElementId), RichMailEditorController::jsString(html),
               found ? QStringLiteral("true") : QStringLiteral("false"));
  controller_->evaluateJavascriptWithResult(script, {});
}

void MailEditScreen::showCcRow() {
  showCc_ = true;
  rebuildHeader();
  focusTo(ComposeFocus::cc);
}

void MailEditScreen::showBccRow() {
  showBcc_ = true;
  rebuildHeader();
  focusTo(ComposeFocus::bcc);
}

void MailEditScreen::focusTo(ComposeFocus type, bool silent) {
  if (type == focus_ && type != ComposeFocus::body && !silent)
    return;
  focus_ = type;
  refreshSubjectRow();
  if (!open_)
    return;
  // At once: a key typed right after Tab belongs to the field Tab went to.
  if (type != ComposeFocus::body && !silent)
    controller_->clearFocus();
  switch (type) {
  case ComposeFocus::to:
  case ComposeFocus::cc:
  case ComposeFocus::bcc:
    if (ChipInputField *field = recipientField(type))
      field->textField()->setFocus(Qt::OtherFocusReason);
    break;
  case ComposeFocus::subject:
    subjectField_->setFocus(Qt::OtherFocusReason);
    break;
  case ComposeFocus::body:
    if (silent)
      break;
    if (bodyReady_)
      handKeysToBody();
    else
      // A page still starting, or not yet holding this mail's text, would
      // lose the keys: the window keeps them until the body is there.
      setFocus(Qt::OtherFocusReason);
    break;
  case ComposeFocus::none:
    setFocus(Qt::OtherFocusReason);
    break;
  }
}

void MailEditScreen::onEditorInit() {
  if (!open_)
    return;
  const int session = session_;
  QPointer<MailEditScreen> self(this);
  // The page answers in order: once it answers this, it holds the text
  // this opening gave it, and keys typed in the body stay there (a busy
  // page takes keys before the scripts asked of it earlier).
  controller_->evaluateJavascriptWithResult(QStringLiteral("true"),
                                            [self, session](const QVariant &, const QString &error) {
                                              if (self && self->session_ == session && error.isEmpty())
                                                self->onBodyReady();
                                            });
  if (!opening_)
    // The user is past the opening: the focus stays where they put it.
    return;
  // Only a window that starts in the body is still opening here: it
  // passes through the subject on its way.
  subjectOnTheWay_ = true;
  focusTo(ComposeFocus::subject);
  QTimer::singleShot(500, this, [self, session] {
    // A user who moved on in the meantime keeps the focus where they put it.
    if (self && self->session_ == session && self->opening_) {
      self->endOpening(ComposeFocus::body);
      self->focusTo(ComposeFocus::body);
    }
  });
}

void MailEditScreen::onBodyReady() {
  bodyReady_ = true;
  // A body that waited for its page takes the focus now, with the letters
  // typed for it.
  if (!open_ || focus_ != ComposeFocus::body || editorFocused_ || window()->focusWidget() != this)
    return;
  handKeysToBody();
}

void MailEditScreen::handKeysToBody() {
  if (handingOver_)
    return;
  if (typedForBody_.isEmpty()) {
    controller_->setFocus();
    return;
  }
  handingOver_ = true;
  if (QApplication::focusWidget() != this)
    setFocus(Qt::OtherFocusReason);
  // The caret goes in first; the page takes the keyboard at the end.
  controller_->setFocus(false);
  sendHeldToBody();
}

void MailEditScreen::sendHeldToBody() {
  controller_->insertText(std::exchange(typedForBody_, QString()));
  const int session = session_;
  QPointer<MailEditScreen> self(this);
  controller_->evaluateJavascriptWithResult(
      QStringLiteral("true"), [self, session](const QVariant &, const QString &error) {
        if (!self || self->session_ != session || !self->handingOver_)
          return;
        // Typed while the page took the last ones.
        if (error.isEmpty() && !self->typedForBody_.isEmpty()) {
          self->sendHeldToBody();
          return;
        }
        self->handingOver_ = false;
        if (self->open_ && self->focus_ == ComposeFocus::body && self->window()->focusWidget() == self)
          self->controller_->setFocus();
      });
}

void MailEditScreen::endOpening(ComposeFocus type) {
  if (!opening_)
    return;
  opening_ = false;
  subjectOnTheWay_ = false;
  const QString typed = std::exchange(typedWhileOpening_, QString());
  if (typed.isEmpty())
    return;
  if (type == ComposeFocus::body) {
    // The page takes them once it has the caret.
    typedForBody_ += typed;
    if (editorFocused_)
      handKeysToBody();
    return;
  }
  QLineEdit *field = type == ComposeFocus::subject ? subjectField_
                     : recipientField(type)        ? recipientField(type)->textField()
                                                   : nullptr;
  if (field)
    field->insert(typed);
}

bool MailEditScreen::keepTypedWhileOpening(const QKeyEvent *event) {
  const bool bodyWaits = focus_ == ComposeFocus::body && ((!editorFocused_ && !bodyReady_) || handingOver_);
  if (!open_ || !(opening_ || bodyWaits))
    return false;
  if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
    return false;
  // What is held goes to the body, where Return starts a new line.
  const bool newLine = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  const QString text = newLine ? QStringLiteral("\n") : event->text();
  if (text.isEmpty() || !(newLine || text.at(0).isPrint()))
    return false;
  (opening_ ? typedWhileOpening_ : typedForBody_) += text;
  return true;
}

bool MailEditScreen::focusNextPrevChild(bool next) {
  // While the window itself holds the keys for the body (a reply still
  // opening, or a body whose page has not started), Tab moves on from the
  // body as it does in the page; what was typed so far stays the body's.
  if (open_ && QApplication::focusWidget() == this && (opening_ || focus_ == ComposeFocus::body)) {
    endOpening(ComposeFocus::body);
    focusTo(next ? ComposeFocus::to : ComposeFocus::subject);
    return true;
  }
  return QWidget::focusNextPrevChild(next);
}

void MailEditScreen::onEditorFocus() {
  if (editorFocused_)
    return;
  focusTo(ComposeFocus::body, true);
  controller_->evaluateJavascriptWithResult(QStringLiteral("window.getSelection().collapseToEnd();"), {});
  pressedCodes_.clear();
  if (QApplication::queryKeyboardModifiers() & Qt::ShiftModifier)
    pressedCodes_ << 16;
  editorFocused_ = true;
  endOpening(ComposeFocus::body);
  if (!typedForBody_.isEmpty())
    handKeysToBody();
}

void MailEditScreen::forgetHeldKeys() {
  pressedCodes_.clear();
  controller_->evaluateJavascriptWithResult(
      QStringLiteral("typeof zarizoResetKeys === 'function' && zarizoResetKeys();"), {});
}

void MailEditScreen::onEditorKeyDown(std::optional<int> code) {
  if (!code)
    return;
  if (!pressedCodes_.contains(*code))
    pressedCodes_ << *code;
  const bool command = pressedCodes_.contains(91) || pressedCodes_.contains(17);
  switch (*code) {
  case 9: {
    const bool shift = pressedCodes_.contains(16);
    pressedCodes_.removeAll(9);
    editorFocused_ = false;
    focusTo(shift ? ComposeFocus::subject : ComposeFocus::to);
    return;
  }
  case 13:
    if (command) {
      pressedCodes_.clear();
      sendMail();
    }
    return;
  case 27:
    if (toolbar_->isMenuShown())
      toolbar_->hideMenu();
    else
      close(false);
    return;
  default:
    break;
  }
  if (!command)
    return;
  if (*code == 67)
    copy();
  else if (*code == 86)
    paste();
  else if (*code == 65)
    selectAll();
}

void MailEditScreen::followCaret() {
  QPointer<MailEditScreen> self(this);
  controller_->evaluateJavascriptWithResult(
      // Rectangles in the document, not in the scrolled view of it.
      // A caret right after a line break has no box of its own: its line
      // is the one below the break.
      QStringLiteral("(function(){var s=document.getSelection();if(!s||!s.rangeCount)return null;"
                     "var t=document.scrollingElement.scrollTop/(parseFloat(document.body.style.zoom)||1);"
                     "var g=s.getRangeAt(0),rects=Array.from(g.getClientRects());"
                     "if(!rects.length&&g.collapsed&&g.startContainer.nodeType===1){"
                     "var b=g.startContainer.childNodes[g.startOffset-1];"
                     "if(b&&b.nodeName==='BR'){var r=b.getBoundingClientRect();"
                     "rects=[{x:r.x,y:r.bottom,width:0,height:r.height}];}}"
                     "return JSON.stringify(rects.map(function(r){"
                     "return {x:r.x,y:r.y+t,width:r.width,height:r.height};}));})()"),
      [self](const QVariant &result, const QString &) {
        if (!self || !result.isValid() || result.isNull())
          return;
        const QJsonArray rects = QJsonDocument::fromJson(result.toString().toUtf8()).array();
        if (rects.isEmpty())
          return;
        const QJsonArray last = self->lastCaretRects_;
        self->lastCaretRects_ = rects;
        if (!rects.first().isObject() || last.isEmpty() || !last.first().isObject())
          return;
        // The selection's far end moved when its start stayed.
        const QJsonObject rect =
            rects.first() == last.first() ? rects.last().toObject() : rects.first().toObject();
        const int offset = self->editor_->mapTo(self->scroll_->widget(), QPoint(0, 0)).y();
        // The page's rectangles are in its own, unzoomed units.
        const double zoom = self->editor_->pageZoom();
        const int top = int(rect.value(QStringLiteral("y")).toDouble() * zoom) + offset;
        const int height = int(rect.value(QStringLiteral("height")).toDouble() * zoom);
        QScrollBar *bar = self->scroll_->verticalScrollBar();
        const int viewport = self->scroll_->viewport()->height();
        if (top >= bar->value()) {
          const int bottom = top + height + 16;
          if (bottom > bar->value() + viewport)
            bar->setValue(bottom - viewport);
        } else {
          bar->setValue(top);
        }
      });
}

void MailEditScreen::paste() {
  controller_->insertText(QApplication::clipboard()->text());
}

void MailEditScreen::copy() {
  QPointer<MailEditScreen> self(this);
  controller_->evaluateJavascriptWithResult(QStringLiteral("window.getSelection()?.toString() ?? '';"),
                                            [self](const QVariant &result, const QString &) {
                                              const QString text = result.toString();
                                              if (self && !text.isEmpty())
                                                QApplication::clipboard()->setText(text);
                                            });
}

void MailEditScreen::selectAll() {
  controller_->evaluateJavascriptWithResult(
      QStringLiteral("(function(){var e=document.querySelector('.note-editable');if(!e)return;e.focus();"
                     "var r=document.createRange();r.selectNodeContents(e);var s=window.getSelection();"
                     "s.removeAllRanges();s.addRange(r);})();"),
      {});
}

bool MailEditScreen::handleKey(int key, Qt::KeyboardModifiers modifiers, bool justReturnResult) {
  if (key == Qt::Key_Escape) {
    if (justReturnResult)
      return true;
    const bool inRecipients =
        focus_ == ComposeFocus::to || focus_ == ComposeFocus::cc || focus_ == ComposeFocus::bcc;
    // Only a suggestion list on screen, of the row being typed in, is
    // closed first; a search that answered late for a row left behind
    // leaves nothing to close.
    ChipInputField *suggesting = inRecipients ? recipientField(focus_) : nullptr;
    if (suggesting && !suggesting->suggestionBox())
      suggesting = nullptr;
    if (toolbar_->isMenuShown()) {
      toolbar_->hideMenu();
    } else if (suggesting) {
      suggesting->closeSuggestionBox();
      // The row keeps the caret: the key closed the list, not the field.
      suggesting->textField()->setFocus(Qt::OtherFocusReason);
    } else {
      close(false);
    }
    return true;
  }
  const bool command = modifiers & Qt::ControlModifier;
  if (command && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
    if (!justReturnResult)
      sendMail();
    return true;
  }
  if (command && (key == Qt::Key_Backspace || key == Qt::Key_Delete) && draftId()) {
    if (!justReturnResult)
      deleteDraft();
    return true;
  }
  const bool header = focus_ == ComposeFocus::to || focus_ == ComposeFocus::cc ||
                      focus_ == ComposeFocus::bcc || focus_ == ComposeFocus::subject;
  if (header && (key == Qt::Key_Tab || key == Qt::Key_Backtab)) {
    if (justReturnResult)
      return true;
    const bool shift = key == Qt::Key_Backtab || (modifiers & Qt::ShiftModifier);
    if (focus_ != ComposeFocus::subject)
      if (ChipInputField *f = recipientField(focus_); f && !f->textField()->text().trimmed().isEmpty())
        // The typed text becomes a recipient before the focus moves on.
        f->commitText();
    if (const std::optional<ComposeFocus> next = tabTarget(focus_, shift, showCc_, showBcc_))
      focusTo(*next);
    return true;
  }
  return false;
}

bool MailEditScreen::eventFilter(QObject *watched, QEvent *event) {
  if (watched == scroll_->viewport() && event->type() == QEvent::Resize)
    // The body fills what the scrolling area shows under the header.
    editor_->setMinimumEditorHeight(
        std::max(40, scroll_->viewport()->height() - header_->sizeHint().height() - 12));
  if (event->type() == QEvent::FocusIn) {
    ComposeFocus type = ComposeFocus::none;
    if (watched == subjectField_)
      type = ComposeFocus::subject;
    for (ComposeFocus f : {ComposeFocus::to, ComposeFocus::cc, ComposeFocus::bcc})
      if (recipientField(f) && watched == recipientField(f)->textField())
        type = f;
    // A field taking the focus ends the opening there, but for the subject
    // a reply passes through on its way to the body.
    if (type != ComposeFocus::none && !(subjectOnTheWay_ && watched == subjectField_))
      endOpening(type);
    if (type != ComposeFocus::none && type != focus_) {
      focus_ = type;
      editorFocused_ = false;
      refreshSubjectRow();
    }
  }
  if (watched == subjectText_ && event->type() == QEvent::MouseButtonPress) {
    focusTo(ComposeFocus::subject);
    return true;
  }
  if (event->type() == QEvent::KeyPress) {
    auto *key = static_cast<QKeyEvent *>(event);
    if (subjectOnTheWay_ && watched == subjectField_ && keepTypedWhileOpening(key))
      return true;
    // A space ends a whole address, as a comma does; in any other text it
    // stays, so a name with spaces can still be typed.
    if (key->key() == Qt::Key_Space && !(key->modifiers() & ~Qt::KeypadModifier))
      for (ComposeFocus f : {ComposeFocus::to, ComposeFocus::cc, ComposeFocus::bcc})
        if (ChipInputField *field = recipientField(f); field && watched == field->textField()) {
          const QString text = field->textField()->text();
          if (field->textField()->cursorPosition() == text.size() && isMailAddress(text.trimmed())) {
            field->commitText();
            return true;
          }
        }
    if (handleKey(key->key(), key->modifiers()))
      return true;
  }
  return QWidget::eventFilter(watched, event);
}

void MailEditScreen::keyPressEvent(QKeyEvent *event) {
  if (keepTypedWhileOpening(event))
    return;
  if (handleKey(event->key(), event->modifiers()))
    return;
  QWidget::keyPressEvent(event);
}

void MailEditScreen::dragEnterEvent(QDragEnterEvent *event) {
  if (!event->mimeData()->hasUrls())
    return;
  event->acceptProposedAction();
  dragOver_ = true;
  const int top = header_->mapTo(this, QPoint(0, header_->height())).y();
  dropOverlay_->setGeometry(0, top, width(), std::max(0, height() - top));
  dropOverlay_->show();
  dropOverlay_->raise();
}

void MailEditScreen::dragLeaveEvent(QDragLeaveEvent *) {
  dragOver_ = false;
  dropOverlay_->hide();
}

void MailEditScreen::dropEvent(QDropEvent *event) {
  dragOver_ = false;
  dropOverlay_->hide();
  QStringList paths;
  for (const QUrl &url : event->mimeData()->urls())
    if (url.isLocalFile())
      paths << url.toLocalFile();
  if (!paths.isEmpty()) {
    event->acceptProposedAction();
    addFiles(paths);
  }
}

ComposedMail MailEditScreen::composed(bool draft) {
  ComposeBody body = convertBodyImages(editorHtml_.value_or(initialHtml_), inlineImages_, newUuid);
  std::vector<MailComposeFile> inlines = inlineImages_;
  for (MailComposeFile &f : body.newInlineImages)
    inlines.push_back(std::move(f));
  ComposedMail mail;
  mail.draftId = draftId();
  mail.account = from_;
  mail.type = from_.type.value_or(MailEntityType::google);
  mail.messageId = messageId_;
  mime::OutgoingMail outgoing =
      outgoingMail(from_, to_, cc_, bcc_, subject(), body.html, attachments_, inlines);
  outgoing.inReplyTo = values_.inReplyTo;
  outgoing.references = values_.references;
  mail.mime = mime::buildMessage(outgoing);
  mail.subject = subject();
  mail.threadId = values_.threadId;
  if (values_.answerKind && values_.prevMessageId && !values_.prevMessageId->isEmpty())
    mail.answers = MailAnswer{*values_.prevMessageId, *values_.answerKind};
  if (draft) {
    mail.draftHtml = editorHtml_.value_or(initialHtml_);
    mail.draftRecipients = MailDraftRecipients{to_, cc_, bcc_};
    mail.title = values_.viewTitle;
  }
  return mail;
}

void MailEditScreen::saveDraft(bool addToBanner) {
  autosave_.stop();
  if (!saver_)
    return;
  MailEditValues reopen = values_;
  reopen.from = composeUser(from_);
  reopen.to.clear();
  reopen.cc.clear();
  reopen.bcc.clear();
  for (const MailUserEntity &u : to_)
    reopen.to.push_back(composeUser(u));
  for (const MailUserEntity &u : cc_)
    reopen.cc.push_back(composeUser(u));
  for (const MailUserEntity &u : bcc_)
    reopen.bcc.push_back(composeUser(u));
  reopen.subject = subject();
  reopen.bodyHtml = editorHtml_.value_or(initialHtml_);
  reopen.fromDraftBanner = false;
  const bool final = !open_ || busy_;
  saver_->save(composed(true), addToBanner, final, reopen);
  if (!tearingDown_)
    rebuildHeader();
}

void MailEditScreen::sendMail() {
  if (to_.isEmpty() || busy_ || !open_)
    return;
  // A recipient that is no address would bounce or go nowhere: the mail
  // stays until it is mended, and the window says which one it is.
  if (!notAddresses().isEmpty()) {
    addressesBlocked_ = true;
    refreshNotice();
    return;
  }
  // Files still on their way hold the send; it goes once they are here.
  if (downloadsRunning_ > 0) {
    sendWhenReady_ = true;
    refreshNotice();
    return;
  }
  // The page reports its content a moment after each key, later still on a
  // loaded machine: what goes out is what the page holds now, so the last
  // words typed before Send are not left behind.
  if (!bodyRead_ && controller_ && controller_->isReady()) {
    if (readingBody_)
      return;
    readingBody_ = true;
    QPointer<MailEditScreen> self(this);
    const auto proceed = [self](const std::optional<QString> &html) {
      if (!self || !self->readingBody_)
        return;
      self->readingBody_ = false;
      if (html)
        self->onChangeContent(*html);
      self->bodyRead_ = true;
      self->sendMail();
      self->bodyRead_ = false;
    };
    controller_->evaluateJavascriptWithResult(
        QStringLiteral("zarizoMarkup($('#summernote-2').summernote('code'))"),
        [proceed](const QVariant &result, const QString &error) {
          proceed(error.isEmpty() && result.typeId() == QMetaType::QString
                      ? std::optional<QString>(result.toString())
                      : std::nullopt);
        });
    // A page that never answers does not hold the mail back.
    QTimer::singleShot(3000, this, [proceed] { proceed(std::nullopt); });
    return;
  }
  // Letters the body's page has not taken yet go out too, where the caret
  // starts.
  keepHeldLetters();
  failedFiles_.clear();
  busy_ = true;
  autosave_.stop();
  if (saver_ && saver_->running) {
    // The running save is making the draft this mail replaces.
    QPointer<MailEditScreen> self(this);
    ComposedMail mail = composed(false);
    auto saver = saver_;
    saver_->pending.reset();
    saver_->whenIdle = [saver, mail, reopen = currentValues()]() mutable {
      mail.draftId = std::optional<QString>(saver->draftId);
      reopen.draftId = saver->draftId;
      const MailEntity entity = MailEntity::fromComposed(mail);
      MailAction::sendMail(entity, mail.mime->bytes(), reopen);
      // The outbox holds it from here.
      if (saver->keeper)
        saver->keeper->release(mail.messageId.value_or(QString()));
    };
    logAnalyticsEvent(QStringLiteral("mail_sent"));
    close(false);
    return;
  }
  sendNow();
}

void MailEditScreen::sendNow() {
  const ComposedMail mail = composed(false);
  MailAction::sendMail(MailEntity::fromComposed(mail), mail.mime->bytes(), currentValues());
  if (saver_ && saver_->keeper)
    saver_->keeper->release(messageId_);
  logAnalyticsEvent(QStringLiteral("mail_sent"));
  close(false);
}

void MailEditScreen::deleteDraft() {
  const std::optional<QString> id = draftId();
  if (!id || id->isEmpty() || busy_)
    return;
  busy_ = true;
  autosave_.stop();
  ComposedMail mail;
  mail.draftId = id;
  mail.account = from_;
  mail.type = from_.type.value_or(MailEntityType::google);
  mail.subject = subject();
  auto saver = saver_;
  const MailEntity entity = MailEntity::fromComposed(mail);
  if (saver && saver->running) {
    saver->pending.reset();
    saver->whenIdle = [saver, mail]() mutable {
      mail.draftId = std::optional<QString>(saver->draftId);
      MailAction::removeDarft(MailEntity::fromComposed(mail));
    };
  } else {
    MailAction::removeDarft(entity);
  }
  if (saver && saver->keeper)
    saver->keeper->release(messageId_);
  // One click discards; the Undo gives the mail back as it was, as a new
  // draft once the window closes again.
  MailEditValues back = currentValues();
  back.draftId.reset();
  close(false);
  mailActionServices().showToast(
      QString::fromLatin1(discardedToast), QStringLiteral("Undo"),
      [back] { mailActionServices().showCompose(back); }, false);
}

void MailEditScreen::keepHeldLetters() {
  QString forBody = std::exchange(typedForBody_, QString());
  const QString held = std::exchange(typedWhileOpening_, QString());
  if (!held.isEmpty()) {
    // Where the opening would have put them.
    if (to_.isEmpty())
      addRecipient(ComposeFocus::to, MailUserEntity{held.trimmed(), std::nullopt, std::nullopt});
    else if (subjectField_->text().isEmpty())
      subjectField_->insert(held);
    else
      forBody = held + forBody;
  }
  if (forBody.isEmpty())
    return;
  // The caret starts at the top of the body, above any quote.
  editorHtml_ = forBody.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")) +
                editorHtml_.value_or(initialHtml_);
  bodyEdited_ = true;
  markEdited();
}

void MailEditScreen::close(bool byUser) {
  if (!open_)
    return;
  closedByUser_ = byUser;
  // Letters typed before the window took them are the user's text: the
  // draft that closing keeps holds them.
  if (!busy_)
    keepHeldLetters();
  opening_ = subjectOnTheWay_ = false;
  typedWhileOpening_.clear();
  typedForBody_.clear();
  autosave_.stop();
  if ((isEdited() || values_.fromDraftBanner) && !busy_) {
    open_ = false;
    saveDraft(!closedByUser_);
  }
  open_ = false;
  busy_ = true;
  ++session_;
  // The key that closed the window (Ctrl+Enter, Escape) is let go after
  // the window hid: its release reaches neither list.
  forgetHeldKeys();
  hide();
  // Hiding passed the focus to the next widget in the chain (a title-bar
  // button a Space would press): the keys go back to the tab instead.
  Utils::FocusAppOptions focus;
  focus.forceReset = true;
  focus.focusNode = Utils::mainFocus();
  Utils::focusApp(focus);
  if (mailInputDraftEditListener().value() == this)
    mailInputDraftEditListener().setValue(QPointer<QWidget>());
  // Keys held while the window was open are forgotten by the shortcuts.
  mailInputDraftEditKeyboardResetNotifier().setValue(mailInputDraftEditKeyboardResetNotifier().value() + 1);
  Q_EMIT closed();
}

} // namespace zarizo

#include "moc_mail_edit_screen.cpp"
