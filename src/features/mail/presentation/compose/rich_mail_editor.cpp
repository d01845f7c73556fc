/*
 * Runs a web page as a rich text editor inside a widget. The controller carries scripts to the
 * page and hands the page's messages to handlers by name; the widget creates the page, attaches it
 * to the controller, registers the handlers and then loads it. A finished load leads to startPage,
 * and only after the page has answered that script do theme, zoom, scroll position and initial
 * text go out. Controller scripts wait in one queue whenever a long text ahead of them is still
 * being sanitized or sent in parts. The widget is as tall as the whole text, while the web view in
 * it covers just the visible stretch once an outer scroll area is set.
 */
#include "features/mail/presentation/compose/rich_mail_editor.h"

#include "components/controls/zoom/zoom_factor.h"
#include "config/theme/theme_context.h"
#include "features/mail/presentation/compose/mail_compose_rules.h"
#include "platform/web/web_engine.h"

#include <QDirIterator>
#include <QEvent>
#include <QFile>
#include <QFutureWatcher>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>
#include <utility>

// Resources of a static library are registered by hand.
static void initEditorResources() {
  // The macro declares a function of the global namespace, so it cannot be expanded inside zarizo;
  // that is why this helper stands before the namespace opens.
  Q_INIT_RESOURCE(zarizo_html_editor);
}

namespace zarizo {
namespace {

Q_LOGGING_CATEGORY(lcEditor, "zarizo.mail.editor")

const QString kPage = QStringLiteral("summernote-no-plugins.html");

// The page events a callback hooks: summernote's event, the bridge name.
struct PageEvent {
  const char *event;
  const char *handler;
};

// An opaque colour becomes #rrggbb. Otherwise the alpha is written as a fraction with three
// significant digits: black with alpha 60 gives 60 / 255, so rgba(0,0,0,0.235).
QString cssColor(const QColor &c) {
  return c.alpha() == 255 ? c.name(QColor::HexRgb)
                          : QStringLiteral("rgba(%1,%2,%3,%4)")
                                .arg(c.red())
                                .arg(c.green())
                                .arg(c.blue())
                                .arg(QString::number(c.alphaF(), 'g', 3));
}

} // namespace

// Whole numbers keep one decimal, others take the shortest digits that read back as the same
// double: 1 gives "1.0", 1.25 gives "1.25".
QString RichMailEditor::jsNumber(double v) {
  if (std::isfinite(v) && v == std::floor(v))
    return QString::number(v, 'f', 1);
  return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

QString RichMailEditor::themeCss() {
  const bool dark = ThemeContext::isDarkMode();
  const QColor background =
      ThemeContext::outline().isValid() ? ThemeContext::outline() : ThemeContext::onBackground();
  const QColor placeholder =
      ThemeContext::inverseSurface().isValid() ? ThemeContext::inverseSurface() : ThemeContext::onSurface();
  // The arg call with several values replaces all places in one pass, so %3 is filled wherever it
  // stands and a percent sign in a value is not taken for a place.
  return QStringLiteral(
             "html, body, .note-editor, .note-editing-area, .note-editable { background: %1 !important; }\n"
             "body, .note-editable { color: %2; }\n"
             ".note-editable { caret-color: %3; }\n"
             ".note-placeholder { color: %4 !important; }\n"
             "::selection { background: %5; }\n"
             ".note-control-selection .note-control-handle, .note-control-selection "
             ".note-control-holder { background: %3 !important; border-color: %3 !important; }\n"
             ".note-control-selection { border-color: %3 !important; }\n"
             ".note-control-selection-info { background: %3 !important; }\n")
      .arg(cssColor(background), cssColor(ThemeContext::onSurface()), cssColor(ThemeContext::primary()),
           cssColor(placeholder), dark ? QStringLiteral("#b7d8ff") : QStringLiteral("#66809e"));
}

void RichMailEditor::applyTheme() {
  // Before the page has started there is nothing to style; startPage calls this again once
  // started_ is set, so a theme change in between is not lost.
  if (!page_ || !started_)
    return;
  page_->runJavaScript(QStringLiteral("zarizoTheme(%1);").arg(RichMailEditorController::jsString(themeCss())),
                       {});
}

void RichMailEditor::applyZoom() {
  if (!page_ || !started_)
    return;
  // A factor of zero or less counts as 1. The height is computed from zoom_, so applyHeight has to
  // come after this assignment.
  zoom_ = appZoomFactor() > 0 ? appZoomFactor() : 1;
  page_->runJavaScript(QStringLiteral("zarizoZoom('%1');").arg(jsNumber(zoom_)), {});
  applyHeight();
}

QString RichMailEditorController::jsString(const QString &text) {
  // A JSON string is a valid script string literal, except for the two
  // line separators JSON leaves raw.
  QString out = QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact));
  // The text was wrapped in an array because a JSON document holds an array or an object; cutting
  // the first and last character takes the brackets off again. The quotes stay: ["a"] becomes "a"
  // with its quotes, so callers put the result into a script without adding their own.
  out = out.mid(1, out.size() - 2);
  out.replace(QChar(0x2028), QStringLiteral("\\u2028")).replace(QChar(0x2029), QStringLiteral("\\u2029"));
  return out;
}

// Undoes the page's escaping, where a percent sign and exactly four hex digits stand for one
// UTF-16 unit: "a%0041b" appends "aAb". A character of two units arrives as two such codes and is
// whole again once both are appended. A percent sign without four hex digits after it, as in "50%
// off" or at the end of the text, is kept as it is, and the search goes on right behind it.
void RichMailEditorController::appendReportedText(QString &out, QStringView reported) {
  const auto digit = [](QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
      return int(u - u'0');
    if (u >= u'a' && u <= u'f')
      return int(u - u'a' + 10);
    if (u >= u'A' && u <= u'F')
      return int(u - u'A' + 10);
    return -1;
  };
  qsizetype at = 0;
  for (;;) {
    const qsizetype mark = reported.indexOf(u'%', at);
    if (mark < 0) {
      out.append(reported.mid(at));
      return;
    }
    out.append(reported.mid(at, mark - at));
    int unit = 0;
    qsizetype next = mark + 1;
    for (; next < reported.size() && next <= mark + 4; ++next) {
      const int d = digit(reported[next]);
      if (d < 0)
        break;
      unit = unit * 16 + d;
    }
    if (next == mark + 5) {
      out.append(QChar(char16_t(unit)));
      at = next;
    } else {
      out.append(u'%');
      at = mark + 1;
    }
  }
}

void RichMailEditorController::run(const QString &script) {
  if (!page_) {
    const QString message = QString::fromLatin1(notReadyScript) + script + QLatin1Char('!');
    qCWarning(lcEditor).noquote() << message;
    Q_EMIT errorReported(message);
    return;
  }
  enqueue(script, {});
}

// Needs a page; both callers check for one first. With an empty queue the script goes out at once.
// Otherwise it lines up as a step that is ready, with nothing to prepare, so that scripts reach
// the page in the order they were asked for. Nothing has to start the queue here: a step still
// waiting ahead has a worker or a timer that will call flush.
void RichMailEditorController::enqueue(QString script, std::function<void(const QVariant &)> done) {
  if (steps_.empty()) {
    page_->runJavaScript(script, std::move(done));
    return;
  }
  steps_.push_back(Step{std::move(script), std::move(done), true, 0, {}});
}

// `script` has one place, %1, which receives the sanitized text as a script expression. Short
// texts are handled on the spot. Without a page the call also takes that path, since run then
// reports the error instead of queueing.
void RichMailEditorController::runSanitized(const QString &script, const QString &html) {
  if (!page_ || html.size() <= inlineSanitizeChars) {
    run(script.arg(jsString(editorSafeHtml(html))));
    return;
  }
  // A quoted mail takes tens of milliseconds to sanitize: the window goes
  // on drawing meanwhile, and what is asked of the page after this text
  // waits behind it.
  const int ticket = ++tickets_;
  // The empty step takes its place in the queue before the work begins. While it is not ready,
  // flush stops at it, so of two long texts the second cannot overtake the first even if its
  // worker finishes earlier.
  steps_.push_back(Step{QString(), {}, false, ticket, {}});
  auto *watcher = new QFutureWatcher<Sanitized>(this);
  const int generation = pageGeneration_;
  connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, ticket, generation] {
    watcher->deleteLater();
    // detach raises the generation and empties the queue, so a result meant for the page before is
    // dropped here.
    if (generation != pageGeneration_)
      return;
    // The step is looked up by its ticket because steps ahead of it may have left the queue since,
    // which moves its position.
    for (Step &step : steps_)
      if (step.ticket == ticket) {
        Sanitized done = watcher->result();
        step.script = std::move(done.script);
        step.parts = std::move(done.parts);
        step.ready = true;
      }
    flush();
  });
  // The worker gets its own copies of both strings and calls a static function, so it touches no
  // state of the controller. The future is set after the connection is made, so that work which
  // ends at once is still noticed.
  watcher->setFuture(QtConcurrent::run([script, html] { return sanitizedScript(script, html); }));
}

// Runs on a worker thread. A text of up to pagePartChars goes straight into the script. A longer
// one is cut: at two and a half times that size there are three parts, the first setting
// window.zarizoParts and the other two pushing onto it, and the script then reads the joined array
// in place of a literal.
RichMailEditorController::Sanitized RichMailEditorController::sanitizedScript(const QString &script,
                                                                              const QString &html) {
  const QString safe = editorSafeHtml(html);
  Sanitized out;
  if (safe.size() <= pagePartChars) {
    out.script = script.arg(jsString(safe));
    return out;
  }
  for (qsizetype at = 0; at < safe.size();) {
    qsizetype length = std::min(pagePartChars, safe.size() - at);
    // A character of two units stays whole in one part.
    if (at + length < safe.size() && safe.at(at + length - 1).isHighSurrogate())
      --length;
    // The first part starts afresh: parts left by a text cut off (its page
    // went) are no part of this one.
    out.parts.push_back((at == 0 ? QStringLiteral("window.zarizoParts=[%1];")
                                 : QStringLiteral("window.zarizoParts.push(%1);"))
                            .arg(jsString(safe.mid(at, length))));
    at += length;
  }
  // splice(0) takes the parts out of the array as it returns them, so the page does not hold on to
  // a second copy of the text.
  out.script = script.arg(QStringLiteral("(window.zarizoParts||[]).splice(0).join('')"));
  return out;
}

// Sends steps from the front until the queue is empty or its first step is not ready. A step with
// parts sends one part per call and stays at the front until they are used up; its own script
// follows in a later turn. That keeps the queue from being empty meanwhile, so enqueue cannot slip
// a script in between the parts.
void RichMailEditorController::flush() {
  while (page_ && !steps_.empty() && steps_.front().ready) {
    Step &front = steps_.front();
    if (!front.parts.empty()) {
      const QString part = std::move(front.parts.front());
      front.parts.pop_front();
      page_->runJavaScript(part, {});
      // The next part, or what follows the last, in a later turn.
      if (!flushQueued_) {
        // One timer at a time: flush can also be called by a worker that finishes, and without the
        // flag each such call would add another timer.
        flushQueued_ = true;
        QTimer::singleShot(0, this, [this] {
          flushQueued_ = false;
          flush();
        });
      }
      return;
    }
    Step step = std::move(steps_.front());
    steps_.pop_front();
    page_->runJavaScript(step.script, std::move(step.done));
  }
}

void RichMailEditorController::setText(const QString &html) {
  runSanitized(
      QStringLiteral(
          "(function(){var e=$('#summernote-2');e.summernote('reset');e.summernote('code',%1);})();"),
      html);
}

void RichMailEditorController::insertHtml(const QString &html) {
  runSanitized(QStringLiteral("$('#summernote-2').summernote('pasteHTML',%1);"), html);
}

// No argument and an empty one differ: without one the third parameter is left out, while an empty
// string is passed to the page as "".
void RichMailEditorController::execCommand(const QString &command, const std::optional<QString> &argument) {
  if (argument)
    run(QStringLiteral("document.execCommand(%1,false,%2);").arg(jsString(command), jsString(*argument)));
  else
    run(QStringLiteral("document.execCommand(%1,false);").arg(jsString(command)));
}

void RichMailEditorController::insertText(const QString &text) {
  run(QStringLiteral("document.execCommand('insertText',false,%1);").arg(jsString(text)));
}

void RichMailEditorController::setFocus(bool keyboard) {
  if (page_ && keyboard)
    page_->focusPage();
  // Focus alone does not scroll to the caret (the page's own reveal would
  // move the window under the reader); typing and the caret following do.
  run(QStringLiteral("(function(){var e=document.querySelector('.note-editable');"
                     "if(e)e.focus({preventScroll:true});$('#summernote-2').summernote('focus');})();"));
}

void RichMailEditorController::clearFocus() {
  run(QStringLiteral("$('.note-editable').blur();"));
}

void RichMailEditorController::clear() {
  run(QStringLiteral("$('#summernote-2').summernote('code','');"));
}

void RichMailEditorController::recalculateHeight() {
  run(QStringLiteral("zarizoHeight();"));
}

// Without a page `done` is called before this returns, with an error text, and errorReported is
// not emitted as it is in run. A script still queued when the page is detached is answered with an
// invalid value and an empty error, so an empty error alone does not prove that the script ran.
void RichMailEditorController::evaluateJavascriptWithResult(
    const QString &script, std::function<void(const QVariant &, const QString &)> done) {
  if (!page_) {
    if (done)
      done({}, QString::fromLatin1(notReadyScript) + script + QLatin1Char('!'));
    return;
  }
  enqueue(script, [done = std::move(done)](const QVariant &result) {
    if (done)
      done(result, QString());
  });
}

// Needs an attached page, else it returns false and keeps nothing. Handlers are found by name
// alone, so one added under a name already in use replaces it. Detaching leaves the handlers in
// place.
bool RichMailEditorController::addJavaScriptHandler(const QString &name, Handler handler) {
  if (!page_) {
    qCWarning(lcEditor) << notReadyHandler;
    Q_EMIT errorReported(QString::fromLatin1(notReadyHandler));
    return false;
  }
  handlers_[name] = std::move(handler);
  return true;
}

// The old page is let go first, so that its waiting steps are answered and its unfinished workers
// outdated before the new page is in place.
void RichMailEditorController::attach(PageView *page) {
  detach();
  page_ = page;
}

void RichMailEditorController::detach() {
  page_ = nullptr;
  ready_ = false;
  ++pageGeneration_;
  // What waited for the page gets the answer of a page that is gone.
  std::deque<Step> dropped;
  // The queue is emptied into a local one before any callback runs. A callback may ask for another
  // script; it then finds no page and an empty queue, and cannot change the list being walked.
  dropped.swap(steps_);
  for (Step &step : dropped)
    if (step.done)
      step.done(QVariant());
}

void RichMailEditorController::dispatch(const QString &name, const QJsonArray &args) {
  const auto it = handlers_.find(name);
  if (it == handlers_.end())
    return;
  // A copy: a handler may replace itself.
  Handler handler = it->second;
  handler(args);
}

// Read once, on first use, and kept for the life of the program. The keys are bare file names, the
// form in which kPage is looked up. The folder's subfolders are not searched.
QHash<QString, QByteArray> RichMailEditor::pageFiles() {
  static const QHash<QString, QByteArray> files = [] {
    initEditorResources();
    QHash<QString, QByteArray> out;
    QDirIterator it(QStringLiteral(":/html_editor"), QDir::Files);
    while (it.hasNext()) {
      QFile file(it.next());
      if (file.open(QIODevice::ReadOnly))
        out.insert(QFileInfo(file.fileName()).fileName(), file.readAll());
    }
    return out;
  }();
  return files;
}

RichMailEditor::RichMailEditor(RichMailEditorController *controller, RichMailEditorEvents events,
                               RichMailEditorSettings settings, QWidget *parent)
    : QWidget(parent), controller_(controller), events_(std::move(events)), settings_(std::move(settings)) {
  setObjectName(QStringLiteral("richMailEditor"));
  PageViewOptions options;
  options.page = kPage;
  options.files = pageFiles();
  // The page is as tall as its text, or scrolled by the area around it.
  options.hostScrolls = true;
  // The callbacks below can be called after the editor is gone; the guarded pointer is then null
  // and they do nothing.
  QPointer<RichMailEditor> self(this);
  options.onMessage = [self](const QString &name, const QJsonArray &args) {
    if (self)
      self->onMessage(name, args);
  };
  options.onLoadFinished = [self](bool ok) {
    if (self)
      self->onLoadFinished(ok);
  };
  options.onNavigationRefused = [self](const QUrl &url) {
    if (self)
      Q_EMIT self->navigationRefused(url);
  };
  QString error;
  if (!options.files.contains(kPage)) {
    qCWarning(lcEditor) << "the editor page was not bundled";
  } else if ((page_ = WebEngine::createPageView(options, this, &error))) {
    page_->widget()->setGeometry(rect());
    if (controller_)
      controller_->attach(page_);
    // Handlers go in before the page is loaded, because dispatch ignores a message whose name it
    // does not know.
    registerCoreHandlers();
    page_->loadPage();
  } else {
    qCWarning(lcEditor) << "no web view for the editor:" << error;
  }
  applyHeight();
  // The page follows the app's theme and zoom.
  ThemeContext::onChanged(this, [self] {
    if (self)
      self->applyTheme();
  });
  zoomSub_ = appZoomNotifier().listen([self](const double &, const double &) {
    if (self)
      self->applyZoom();
  });
}

// Without this a controller that outlives the editor would keep pointing at its page; detaching
// also answers the scripts still waiting.
RichMailEditor::~RichMailEditor() {
  if (controller_)
    controller_->detach();
}

void RichMailEditor::registerCoreHandlers() {
  if (!controller_)
    return;
  QPointer<RichMailEditor> self(this);
  controller_->putHandler(QStringLiteral("FormatSettings"), [self](const QJsonArray &args) {
    if (!self || !self->controller_)
      return;
    if (const auto &listener = self->controller_->formatListener())
      listener(args.at(0).toObject());
    if (self->events_.onScroll)
      self->events_.onScroll();
  });
  controller_->putHandler(QStringLiteral("setHeight"), [self](const QJsonArray &args) {
    if (!self)
      return;
    const QJsonValue v = args.at(0);
    if (v.toString() == QLatin1String("reset"))
      return;
    // A report that is not a number falls back to the configured height, or 12. The value is the
    // page's own, without zoom; applyHeight applies that.
    self->docHeight_ = v.isDouble() ? v.toDouble() : self->settings_.height.value_or(12);
    self->applyHeight();
    Q_EMIT self->heightChanged(self->docHeight_);
  });
  controller_->putHandler(QStringLiteral("pageScrolled"), [self](const QJsonArray &args) {
    if (self)
      self->onPageScrolled(qRound(args.at(0).toDouble()), args.at(1).toInt());
  });
  controller_->putHandler(QStringLiteral("totalChars"), [](const QJsonArray &) {});
  // A long content report comes in slices, gathered here until onChangeContent brings the last
  // piece. Each slice is decoded by itself, so an escape code has to lie whole within one slice.
  controller_->putHandler(QStringLiteral("contentSlice"), [self](const QJsonArray &args) {
    if (self)
      RichMailEditorController::appendReportedText(self->contentSlices_, args.at(0).toString());
  });
  controller_->putHandler(QStringLiteral("onChangeContent"), [self](const QJsonArray &args) {
    if (!self || !self->controller_)
      return;
    // Takes the gathered slices and leaves the member empty for the next report: slices "<p>a" and
    // "b" with a last piece "c</p>" give "<p>abc</p>".
    QString html = std::exchange(self->contentSlices_, QString());
    RichMailEditorController::appendReportedText(html, args.at(0).toString());
    if (self->events_.onChangeContent)
      self->events_.onChangeContent(html);
    self->controller_->recalculateHeight();
    // Left-over markup of an emptied body hides the placeholder.
    if (html == QLatin1String("<div><br></div>") || html == QLatin1String("<br>"))
      self->controller_->clear();
  });
  const auto key = [self](bool down) {
    return [self, down](const QJsonArray &args) {
      if (!self)
        return;
      // A report without a number still reaches the callback, with no code, so that it is not
      // mistaken for key 0.
      std::optional<int> code;
      if (args.at(0).isDouble())
        code = args.at(0).toInt();
      const auto &cb = down ? self->events_.onKeyDown : self->events_.onKeyUp;
      if (cb)
        cb(code);
    };
  };
  controller_->putHandler(QStringLiteral("onKeyDown"), key(true));
  controller_->putHandler(QStringLiteral("onKeyUp"), key(false));
  // Makes a handler for a callback without arguments. It holds which member to call, not the
  // callback itself, so events_ is read when the message arrives.
  const auto fired = [self](std::function<void()> RichMailEditorEvents::*member) {
    return [self, member](const QJsonArray &) {
      if (self && self->events_.*member)
        (self->events_.*member)();
    };
  };
  controller_->putHandler(QStringLiteral("onFocus"), fired(&RichMailEditorEvents::onFocus));
  controller_->putHandler(QStringLiteral("onBlur"), fired(&RichMailEditorEvents::onBlur));
  controller_->putHandler(QStringLiteral("onMouseDown"), fired(&RichMailEditorEvents::onMouseDown));
  controller_->putHandler(QStringLiteral("onScroll"), fired(&RichMailEditorEvents::onScroll));
  controller_->putHandler(QStringLiteral("onImageUpload"), [self](const QJsonArray &args) {
    if (self && self->events_.onImageUpload)
      self->events_.onImageUpload(args.at(0).toObject());
  });
}

void RichMailEditor::onMessage(const QString &name, const QJsonArray &args) {
  if (controller_)
    controller_->dispatch(name, args);
}

void RichMailEditor::onLoadFinished(bool ok) {
  if (!ok || !page_)
    return;
  startPage();
}

// Runs after each successful load, so it first puts back what belonged to the page before. While
// started_ is false, applyTheme, applyZoom and the scroll and frame scripts hold back.
void RichMailEditor::startPage() {
  static const PageEvent kEvents[] = {
      {"focus", "onFocus"}, {"blur", "onBlur"}, {"mousedown", "onMouseDown"}, {"scroll", "onScroll"}};
  QJsonArray events;
  for (const PageEvent &e : kEvents)
    events.append(QJsonObject{{QStringLiteral("event"), QString::fromLatin1(e.event)},
                              {QStringLiteral("handler"), QString::fromLatin1(e.handler)}});
  const QJsonObject options{{QStringLiteral("hint"), settings_.hint},
                            {QStringLiteral("height"), settings_.height.value_or(12)},
                            {QStringLiteral("spellCheck"), settings_.spellCheck},
                            {QStringLiteral("events"), events}};
  const QString script = QStringLiteral("zarizoStart(%1);")
                             .arg(QString::fromUtf8(QJsonDocument(options).toJson(QJsonDocument::Compact)));
  docHeight_ = 12;
  // Slices of a report from the page before are no part of this one's.
  contentSlices_.clear();
  started_ = false;
  // A new page is at its top and as tall as its content.
  pageTop_ = 0;
  // The frame height is at least 1, so -1 matches none and the next applyHeight with an outer area
  // sends it again.
  pageFrame_ = -1;
  if (controller_)
    controller_->setReady(false);
  QPointer<RichMailEditor> self(this);
  page_->runJavaScript(script, [self](const QVariant &result) {
    if (!self || result.toBool() != true) {
      if (self)
        qCWarning(lcEditor) << "the editor page did not start";
      return;
    }
    // Has to be set before the calls below, which return early without it. onInit comes last, so a
    // text it sets lines up behind the initial one and replaces it, not the other way round.
    self->started_ = true;
    if (self->controller_)
      self->controller_->setReady(true);
    self->applyTheme();
    self->applyZoom();
    self->followViewport();
    if (self->initialText_ != blankText && self->controller_)
      self->controller_->setText(self->initialText_);
    Q_EMIT self->started();
    if (self->events_.onInit)
      self->events_.onInit();
  });
}

// Before the page has started the text is only stored, and startPage sends it. Afterwards an equal
// text is skipped unless forced; forcing puts it back over what has been typed since.
void RichMailEditor::setInitialText(const QString &html, bool force) {
  if (html == initialText_ && !force)
    return;
  initialText_ = html;
  if (!started_ || !controller_)
    return;
  controller_->setText(html == blankText ? QString() : html);
  // Queued behind the text, so even after a long one the page measures the new content.
  controller_->recalculateHeight();
}

void RichMailEditor::setMinimumEditorHeight(double height) {
  settings_.height = height;
  applyHeight();
}

// The widget's height is the zoomed text plus 20, but no less than the configured minimum: a text
// of 100 at zoom 1.5 gives 170, or 200 if the minimum is 200.
void RichMailEditor::applyHeight() {
  // The page reports its heights unzoomed.
  const int h = std::max(int(std::max(docHeight_ * zoom_ + 20, settings_.height.value_or(0))), 1);
  if (page_ && started_ && outer_ && h != pageFrame_) {
    // The page's document is at least as tall as the editor, so that it
    // scrolls as far as the web view goes down the editor.
    pageFrame_ = h;
    page_->runJavaScript(QStringLiteral("zarizoFrame(%1);").arg(h), {});
  }
  setFixedHeight(h);
  updateGeometry();
}

void RichMailEditor::setOuterScroll(QScrollArea *scroll) {
  if (outer_ == scroll)
    return;
  if (outer_)
    disconnect(outer_->verticalScrollBar(), nullptr, this, nullptr);
  for (const QPointer<QWidget> &w : std::as_const(watched_))
    if (w)
      w->removeEventFilter(this);
  watched_.clear();
  outer_ = scroll;
  if (outer_) {
    connect(outer_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { followViewport(); });
    // The visible height, and every widget between the editor and the
    // area's content: the header above growing moves the editor down.
    watched_ << outer_->viewport();
    // The parents are taken as they stand at this call, so the editor should already be inside the
    // area's content; widgets put in between later are not watched.
    for (QWidget *w = parentWidget(); w && w != outer_->widget(); w = w->parentWidget())
      watched_ << w;
    for (const QPointer<QWidget> &w : std::as_const(watched_))
      w->installEventFilter(this);
  }
  // Forces the frame height to be sent for the new area even if the number is the same as before.
  pageFrame_ = -1;
  applyHeight();
  followViewport();
}

int RichMailEditor::viewTop() const {
  return page_ ? page_->widget()->y() : 0;
}

int RichMailEditor::viewHeight() const {
  return outer_ ? std::max(outer_->viewport()->height(), 1) : height();
}

// Moves the web view to the visible stretch of the editor and scrolls the page by the same amount,
// so the text seems to scroll with the area. With a header of 100 above, the bar at 350, an editor
// 2000 tall and 600 visible, y is -250: the view sits at 250 and the page scrolls to 250. With the
// bar at 1700 the result 1600 is held to 1400, where the view's lower edge meets the editor's.
void RichMailEditor::followViewport() {
  if (!page_)
    return;
  int top = 0;
  QWidget *content = outer_ ? outer_->widget() : nullptr;
  if (content && content->isAncestorOf(this)) {
    const int y = mapTo(content, QPoint(0, 0)).y() - outer_->verticalScrollBar()->value();
    top = std::clamp(-y, 0, std::max(0, height() - viewHeight()));
  }
  const QRect place(0, top, width(), viewHeight());
  if (page_->widget()->geometry() != place)
    page_->widget()->setGeometry(place);
  if (!started_ || pageTop_ == top)
    return;
  // Noted before the script goes out, together with a new sequence number, by which onPageScrolled
  // tells reports that came before this scroll from those after it.
  pageTop_ = top;
  page_->runJavaScript(QStringLiteral("zarizoScrollTo(%1,%2);").arg(top).arg(++scrollSequence_), {});
}

void RichMailEditor::onPageScrolled(int top, int sequence) {
  // A report sent before our last scroll reached the page: that scroll
  // decides where the page goes.
  if (sequence != scrollSequence_ || !outer_ || !outer_->widget())
    return;
  // Set before the bar moves: the bar's signal calls followViewport at once, and finding the page
  // already at this place it sends no scroll back. With the header of 100, a page top of 250 puts
  // the bar at 350.
  pageTop_ = top;
  // The area follows the page; it puts the page back where the area can go.
  QScrollBar *bar = outer_->verticalScrollBar();
  bar->setValue(mapTo(outer_->widget(), QPoint(0, 0)).y() + top);
  // Needed when the bar did not move, or stopped at its end: no signal may have come, and the page
  // still has to return to where the area is.
  followViewport();
}

bool RichMailEditor::eventFilter(QObject *watched, QEvent *event) {
  // Only the widgets in watched_ have the editor for their filter.
  if (event->type() == QEvent::Resize || event->type() == QEvent::Move)
    followViewport();
  // The events are only observed; the base class lets them go on to their widget.
  return QWidget::eventFilter(watched, event);
}

void RichMailEditor::moveEvent(QMoveEvent *event) {
  QWidget::moveEvent(event);
  followViewport();
}

void RichMailEditor::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  followViewport();
}

QSize RichMailEditor::sizeHint() const {
  // The height is the one applyHeight fixed, so a layout gives the editor the room its text needs.
  return {200, height()};
}

} // namespace zarizo

#include "moc_rich_mail_editor.cpp"
