#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include "platform/state/notifier.h"

#include <deque>
#include <functional>
#include <map>
#include <optional>

class QScrollArea;

namespace zarizo {

class PageView;

// One callback per editor event the page reports; absent ones are not
// hooked in the page.
struct RichMailEditorEvents {
  std::function<void(const QString &html)> onChangeContent;
  std::function<void()> onFocus;
  std::function<void()> onBlur;
  std::function<void()> onMouseDown;
  std::function<void()> onScroll;
  std::function<void(std::optional<int> code)> onKeyDown;
  std::function<void(std::optional<int> code)> onKeyUp;
  // A picture given to the editor (dropped or pasted): its data URL, name
  // and type as the page read them.
  std::function<void(const QJsonObject &file)> onImageUpload;
  // The end of each start-up of the page.
  std::function<void()> onInit;
};

struct RichMailEditorSettings {
  std::optional<double> height;
  QString hint;
  bool spellCheck = false;
};

// Drives one editor page: every operation is a script in its web view, and
// the page's reports come back through the handlers registered here. While
// there is no page (or it is still starting) operations fail and log.
// Scripts reach the page in the order they were asked for: a long text is
// sanitized on a worker thread, and everything asked for after it waits
// for it.
class RichMailEditorController : public QObject {
  Q_OBJECT
public:
  using Handler = std::function<void(const QJsonArray &args)>;
  static constexpr const char *notReadyScript = "Editor page not ready, wait before evaluating this JS: ";
  static constexpr const char *notReadyHandler = "Editor page not ready, wait before adding a JS handler!";

  explicit RichMailEditorController(QObject *parent = nullptr) : QObject(parent) {}

  // Replaces the content. The text is sanitized first (the id of the
  // signature element and pictures' file names stay) and goes into the
  // page as a JSON string literal, line breaks included.
  void setText(const QString &html);
  // Texts up to this long are sanitized at once; longer ones on a worker.
  static constexpr qsizetype inlineSanitizeChars = 8 * 1024;
  // A sanitized text longer than this reaches the page in parts of at most
  // this many characters, one script to each turn of the event loop: one
  // script with all of a long quote held the window for a millisecond and
  // more while it went to the page.
  static constexpr qsizetype pagePartChars = 48 * 1024;
  // Inserts at the caret, sanitized the same way.
  void insertHtml(const QString &html);
  // A document command ("bold", "foreColor"...) with its optional argument.
  void execCommand(const QString &command, const std::optional<QString> &argument = std::nullopt);
  void insertText(const QString &text);
  // Puts the caret in the editor; `keyboard` also gives the page the
  // window's keys.
  void setFocus(bool keyboard = true);
  void clearFocus();
  void clear();
  void recalculateHeight();
  // The script's result, or the error text when there is no page.
  void evaluateJavascriptWithResult(const QString &script,
                                    std::function<void(const QVariant &result, const QString &error)> done);
  // False (and logged) while there is no page; replaces a handler of the same name.
  bool addJavaScriptHandler(const QString &name, Handler handler);

  // The format reports go to the attached toolbar.
  void setFormatListener(std::function<void(const QJsonObject &)> listener) {
    formatListener_ = std::move(listener);
  }
  const std::function<void(const QJsonObject &)> &formatListener() const { return formatListener_; }

  bool hasPage() const { return page_ != nullptr; }
  // Scripts held back behind a text still being sanitized.
  int heldScripts() const { return int(steps_.size()); }
  // Whether the page finished its start-up and takes commands.
  bool isReady() const { return page_ && ready_; }

  // The editor's side.
  void attach(PageView *page);
  void detach();
  void setReady(bool ready) { ready_ = ready; }
  void putHandler(const QString &name, Handler handler) { handlers_[name] = std::move(handler); }
  void dispatch(const QString &name, const QJsonArray &args);

  // The script text of a string for the page: a JSON string literal.
  static QString jsString(const QString &text);
  // Appends the text of a content report as the page has it: the page sends
  // each character a JSON text would escape, and '%', as '%' and the four
  // hex digits of its code unit. A '%' without them stays as it is.
  static void appendReportedText(QString &out, QStringView reported);

Q_SIGNALS:
  void errorReported(const QString &message);

private:
  // One script for the page; `ready` is false while its text is sanitized.
  // The parts of a long text go first, each in a turn of its own.
  struct Step {
    QString script;
    std::function<void(const QVariant &)> done;
    bool ready = true;
    int ticket = 0;
    std::deque<QString> parts;
  };
  struct Sanitized {
    QString script;
    std::deque<QString> parts;
  };
  // `script` with the sanitized text, or, for a long one, with the text the
  // parts leave in the page.
  static Sanitized sanitizedScript(const QString &script, const QString &html);
  void run(const QString &script);
  void enqueue(QString script, std::function<void(const QVariant &)> done);
  // `script` has one %1 for the sanitized text as a string literal.
  void runSanitized(const QString &script, const QString &html);
  void flush();
  PageView *page_ = nullptr;
  bool flushQueued_ = false;
  bool ready_ = false;
  std::deque<Step> steps_;
  int tickets_ = 0;
  // A new page (or none) drops the texts sanitized for the one before.
  int pageGeneration_ = 0;
  std::map<QString, Handler> handlers_;
  std::function<void(const QJsonObject &)> formatListener_;
};

// The editor page in a web view, sized to its content: its height follows
// the page's "setHeight" reports (never below the height option). The page
// is loaded once; every new initial text goes into the same page.
//
// Inside a scrolling area (setOuterScroll) the web view itself is no taller
// than the area's visible part: it sits over the part of the editor that is
// shown, and the page scrolls inside it to match, so a long text costs the
// engine no more to draw than a short one. A scroll the page makes of its
// own (the caret going out of sight) moves the area the same way.
class RichMailEditor : public QWidget {
  Q_OBJECT
public:
  static inline const QString blankText = QStringLiteral("about:blank");

  RichMailEditor(RichMailEditorController *controller, RichMailEditorEvents events,
                 RichMailEditorSettings settings, QWidget *parent = nullptr);
  ~RichMailEditor() override;

  // The content put in once the page has started (and at once when it has);
  // `force` puts it in again even when it is the text given last.
  void setInitialText(const QString &html, bool force = false);
  const QString &initialText() const { return initialText_; }
  void setEvents(RichMailEditorEvents events) { events_ = std::move(events); }
  void setMinimumEditorHeight(double height);
  // The scrolling area the editor is shown in (null: none).
  void setOuterScroll(QScrollArea *scroll);
  // Where the web view sits in the editor, and how far its page is scrolled.
  int viewTop() const;
  double docHeight() const { return docHeight_; }
  bool isStarted() const { return started_; }
  RichMailEditorController *controller() const { return controller_; }
  // The page's web view, for tests and focus.
  PageView *pageView() const { return page_; }

  QSize sizeHint() const override;

  // The page and its scripts as the build bundled them; empty when the
  // editor scripts were not bundled.
  static QHash<QString, QByteArray> pageFiles();
  // The page's colours in the app's current theme, as a style sheet.
  static QString themeCss();
  // A number for a page script: 12 is "12.0".
  static QString jsNumber(double v);
  // The zoom the page was last given.
  double pageZoom() const { return zoom_; }

Q_SIGNALS:
  void heightChanged(double docHeight);
  void started();
  void navigationRefused(const QUrl &url);

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void moveEvent(QMoveEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

private:
  void onLoadFinished(bool ok);
  void onMessage(const QString &name, const QJsonArray &args);
  void registerCoreHandlers();
  void startPage();
  void applyHeight();
  void applyTheme();
  void applyZoom();
  int viewHeight() const;
  // The web view over the visible part of the editor, the page scrolled to
  // match it.
  void followViewport();
  void onPageScrolled(int top, int sequence);

  QPointer<RichMailEditorController> controller_;
  RichMailEditorEvents events_;
  RichMailEditorSettings settings_;
  PageView *page_ = nullptr;
  QString initialText_ = blankText;
  double docHeight_ = 12;
  // The slices of a long content report that came before its last one.
  QString contentSlices_;
  bool started_ = false;
  int generation_ = 0;
  double zoom_ = 1;
  Subscription zoomSub_;
  QPointer<QScrollArea> outer_;
  QList<QPointer<QWidget>> watched_;
  // Where the page is scrolled as far as we know, the number of our last
  // scroll of it, and the height its document was last given.
  int pageTop_ = 0;
  int scrollSequence_ = 0;
  int pageFrame_ = -1;
};

} // namespace zarizo
