#include "compose_fixture.h"

#include "components/controls/zoom/zoom_factor.h"
#include "config/theme/theme_context.h"
#include "features/mail/presentation/compose/mail_compose_rules.h"
#include "features/mail/presentation/compose/rich_mail_editor.h"
#include "platform/web/html_dom.h"
#include "support/print_qstring.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTimer>
#include <QVBoxLayout>

namespace zarizo::test {
namespace {

// A long quote with a character of two units across each place a part of
// the page's size ends.
QString quoteOfParts(int parts) {
  QString html;
  const QString face = QString(QChar(0xD83D)) + QChar(0xDE00);
  while (html.size() < parts * RichMailEditorController::pagePartChars) {
    html += QStringLiteral("<p>line ") + QString::number(html.size()) + QStringLiteral(" \"q\" ");
    const qsizetype end =
        (html.size() / RichMailEditorController::pagePartChars + 1) * RichMailEditorController::pagePartChars;
    if (end - html.size() < 40)
      html += QString(end - html.size() - 1, u'x') + face;
    html += QStringLiteral("</p>");
  }
  return html;
}

// One editor page for the whole program: the engine's start costs seconds.
class EditorTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    window_ = new QWidget;
    window_->resize(640, 600);
    auto *layout = new QVBoxLayout(window_);
    controller_ = new RichMailEditorController(window_);
    RichMailEditorEvents events;
    events.onChangeContent = [](const QString &html) { changes_ << html; };
    events.onKeyDown = [](std::optional<int> code) { keys_ << code.value_or(-1); };
    RichMailEditorSettings settings;
    settings.hint = QStringLiteral("Write your message here...");
    settings.height = 200;
    editor_ = new RichMailEditor(controller_, events, settings, window_);
    layout->addWidget(editor_);
    window_->show();
    waitUntil([] { return editor_->isStarted(); }, 30000);
  }
  static void TearDownTestSuite() {
    delete window_;
    window_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(editor_->isStarted()) << "the editor page never started";
    controller_->setFormatListener([](const QJsonObject &report) { formats_ << report; });
    changes_.clear();
    keys_.clear();
    formats_.clear();
  }
  static QString text() {
    return evalIn(controller_, QStringLiteral("document.querySelector('.note-editable').innerText"))
        .toString();
  }
  static QString code() {
    return evalIn(controller_, QStringLiteral("$('#summernote-2').summernote('code')")).toString();
  }

  static inline QWidget *window_ = nullptr;
  static inline RichMailEditorController *controller_ = nullptr;
  static inline RichMailEditor *editor_ = nullptr;
  static inline QStringList changes_;
  static inline QList<int> keys_;
  static inline QList<QJsonObject> formats_;
};

TEST_F(EditorTest, StartsWithItsPlaceholderAndReportsItsHeight) {
  EXPECT_EQ(
      evalIn(controller_, QStringLiteral("document.querySelector('.note-placeholder').innerText")).toString(),
      QStringLiteral("Write your message here..."));
  QSignalSpy height(editor_, &RichMailEditor::heightChanged);
  controller_->setText(QStringLiteral("<p>one</p><p>two</p><p>three</p><p>four</p><p>five</p>"));
  controller_->recalculateHeight();
  ASSERT_TRUE(waitUntil([&] { return !height.isEmpty(); }, 10000));
  EXPECT_GT(editor_->docHeight(), 40);
  EXPECT_GE(editor_->height(), 200) << "never below the height option";
}

TEST_F(EditorTest, FollowsTheAppZoomWithItsTextAndHeight) {
  controller_->setText(QStringLiteral("<p>one</p><p>two</p><p>three</p><p>four</p><p>five</p><p>six</p>"));
  // The page's own measure of the new text (scripts run in order, so this
  // one sees it) until the box has it too: the height of the last text, or
  // a report still on its way, is no base for the zoom below.
  double doc = 0;
  ASSERT_TRUE(waitUntil(
      [&] {
        doc = evalIn(controller_, QStringLiteral("zarizoHeight()")).toDouble();
        return doc > 60 && editor_->docHeight() == doc;
      },
      10000))
      << doc << " measured, " << editor_->docHeight() << " reported";
  EXPECT_EQ(editor_->height(), 200) << "the height option is the floor";
  // The page measures in its own units; the box grows with the zoom.
  setAppZoomFactor(2);
  appZoomNotifier().setValue(2);
  EXPECT_TRUE(waitUntil([] {
    return evalIn(controller_, QStringLiteral("document.body.style.zoom")).toString() == QLatin1String("2");
  }));
  EXPECT_TRUE(waitUntil([&] { return editor_->height() == int(doc * 2 + 20); }, 10000))
      << doc << " at zoom 2 gave " << editor_->height();
  setAppZoomFactor(1);
  appZoomNotifier().setValue(1);
  EXPECT_TRUE(waitUntil([] { return editor_->height() == 200; }, 10000)) << editor_->height();
  EXPECT_EQ(RichMailEditor::jsNumber(1), QStringLiteral("1.0"));
  EXPECT_EQ(RichMailEditor::jsNumber(1.25), QStringLiteral("1.25"));
}

TEST_F(EditorTest, TakesTheAppsColoursInBothThemes) {
  const auto colour = [](const char *script) {
    return evalIn(controller_, QString::fromLatin1(script)).toString();
  };
  const auto rgb = [](const QColor &c) {
    return QStringLiteral("rgb(%1, %2, %3)").arg(c.red()).arg(c.green()).arg(c.blue());
  };
  for (const Brightness b : {Brightness::dark, Brightness::light}) {
    ThemeContext::setPlatformBrightnessOverride(b);
    const QString text = rgb(ThemeContext::onSurface());
    const QString background = rgb(ThemeContext::outline());
    EXPECT_TRUE(waitUntil([&] {
      return colour("getComputedStyle(document.querySelector('.note-editable')).color") == text;
    })) << colour("getComputedStyle(document.querySelector('.note-editable')).color").toStdString();
    EXPECT_EQ(colour("getComputedStyle(document.body).backgroundColor"), background);
    EXPECT_EQ(colour("getComputedStyle(document.querySelector('.note-editable')).caretColor"),
              rgb(ThemeContext::primary()));
  }
  ThemeContext::setPlatformBrightnessOverride(std::nullopt);
}

struct TextCase {
  const char *name;
  QString html;
  QString text;
};

class EditorSetText : public EditorTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(EditorSetText, PutsTheTextInAsItIs) {
  controller_->setText(GetParam().html);
  ASSERT_TRUE(waitUntil([&] { return text() == GetParam().text; }, 5000))
      << GetParam().name << ": " << text().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EditorSetText,
    ::testing::Values(TextCase{"quotes", QStringLiteral("<p>it's \"quoted\"</p>"),
                               QStringLiteral("it's \"quoted\"")},
                      TextCase{"backslashes", QStringLiteral("<p>C:\\new\\table \\' \\\\</p>"),
                               QStringLiteral("C:\\new\\table \\' \\\\")},
                      TextCase{"line_breaks_keep_words_apart", QStringLiteral("<p>one\ntwo\r\nthree</p>"),
                               QStringLiteral("one two three")},
                      TextCase{"script_close", QStringLiteral("<p>&lt;/script&gt;\u2028x</p>"),
                               QStringLiteral("</script>\u2028x")}),
    [](const auto &info) { return std::string(info.param.name); });

// A quoted <pre> whose text opens with a blank line keeps it through the
// page: the page shows it, and the markup it reports reads back with it.
TEST_F(EditorTest, APreformattedBlockThatOpensWithABlankLineKeepsIt) {
  const QString text = QStringLiteral("\nline after a blank line\n  indented");
  const QString firstText =
      QStringLiteral("document.querySelector('.note-editable pre').firstChild.nodeValue");
  for (const QString &html :
       {QStringLiteral("<pre>\n\nline after a blank line\n  indented</pre><p>x</p>"),
        QStringLiteral("<p>x</p><pre>\r\n\r\nline after a blank line\r\n  indented</pre>")}) {
    SCOPED_TRACE(html.toStdString());
    controller_->setText(html);
    ASSERT_TRUE(waitUntil([&] { return evalIn(controller_, firstText).toString() == text; }, 5000))
        << evalIn(controller_, firstText).toString().toStdString();
    changes_.clear();
    evalIn(controller_, QStringLiteral("$('#summernote-2').trigger('summernote.change', "
                                       "[$('#summernote-2').summernote('code')]); true"));
    ASSERT_TRUE(waitUntil([] { return !changes_.isEmpty(); }, 5000));
    const QString direct =
        evalIn(controller_, QStringLiteral("zarizoMarkup($('#summernote-2').summernote('code'))")).toString();
    for (const QString &reported : {changes_.last(), direct}) {
      HtmlDocument doc = HtmlDocument::parse(reported);
      const std::vector<HtmlNode *> blocks = doc.root().elementsByTag(QStringLiteral("pre"));
      ASSERT_EQ(blocks.size(), 1u) << reported.toStdString();
      EXPECT_EQ(blocks.front()->textContent(), text) << reported.toStdString();
    }
  }
}

TEST_F(EditorTest, AnEmptiedBodyIsClearedSoThePlaceholderShows) {
  for (const char *leftOver : {"<br>", "<div><br></div>"}) {
    controller_->setText(QStringLiteral("<p>x</p>"));
    evalIn(controller_, QStringLiteral("$('#summernote-2').summernote('code', %1);"
                                       "$('#summernote-2').trigger('summernote.change', [%1]); true")
                            .arg(RichMailEditorController::jsString(QString::fromLatin1(leftOver))));
    ASSERT_TRUE(waitUntil([] {
      return changes_.contains(QStringLiteral("<br>")) ||
             changes_.contains(QStringLiteral("<div><br></div>"));
    })) << leftOver;
    EXPECT_TRUE(waitUntil([] { return code().isEmpty(); })) << leftOver << ": " << code().toStdString();
    changes_.clear();
  }
}

TEST_F(EditorTest, ALongContentIsReportedWholeWithEveryCharacterOfTwoUnits) {
  // Past two of the page's slices, with a character of two units across
  // each place a slice would end.
  const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");
  const QString first(8191, QLatin1Char('a'));
  const QString content = first + smile + QString(8189, QLatin1Char('b')) + smile + QStringLiteral("end");
  evalIn(controller_, QStringLiteral("$('#summernote-2').trigger('summernote.change', [%1]); true")
                          .arg(RichMailEditorController::jsString(content)));
  ASSERT_TRUE(waitUntil([&] { return changes_.contains(content); }, 10000));
  EXPECT_FALSE(changes_.contains(first)) << "a slice was reported as the content";
  // The next report starts afresh.
  evalIn(controller_, QStringLiteral("$('#summernote-2').trigger('summernote.change', ['<p>x</p>']); true"));
  ASSERT_TRUE(waitUntil([] { return changes_.last() == QLatin1String("<p>x</p>"); }));
}

// What the page reports of its content comes back character for character,
// whatever a JSON text would have to escape in it.
struct ContentReportCase {
  const char *name;
  // The content as a script expression, and as the host should read it.
  QString script;
  QString content;
};

ContentReportCase contentCase(const char *name, const QString &content) {
  return {name, RichMailEditorController::jsString(content), content};
}

QString mixedBody(int chars) {
  const QString sample = QString::fromUtf8("<p class=\"q\">50% of \"it\" \\ C:\\x\ttab\r\n"
                                           "Gr\xC3\xBC\xC3\x9F\xC3\xA9 \xE6\x9D\xB1\xE4\xBA\xAC "
                                           "\xF0\x9F\x98\x80 \x01\x1f\x7f %0022 %</p>");
  QString out;
  while (out.size() < chars)
    out += sample;
  return out;
}

class EditorContentReport : public EditorTest, public ::testing::WithParamInterface<ContentReportCase> {};

TEST_P(EditorContentReport, TheContentComesBackAsThePageHasIt) {
  const ContentReportCase &c = GetParam();
  evalIn(controller_,
         QStringLiteral("$('#summernote-2').trigger('summernote.change', [%1]); true").arg(c.script));
  ASSERT_TRUE(waitUntil([] { return !changes_.isEmpty(); }, 10000)) << c.name;
  ASSERT_EQ(changes_.size(), 1) << c.name;
  EXPECT_EQ(changes_.first().size(), c.content.size()) << c.name;
  EXPECT_TRUE(changes_.first() == c.content) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EditorContentReport,
    ::testing::Values(
        contentCase("markup_quotes_and_backslashes",
                    QStringLiteral("<p style=\"color:red\">\"a\" \\ \\\\ C:\\new</p>")),
        // The page's own escape character, alone, doubled and before digits.
        contentCase("percent_signs", QStringLiteral("% %% 100% %0022 %00 %zz %%0025 end%")),
        contentCase("control_characters", QString::fromUtf8("a\tb\nc\rd\x01"
                                                            "e\x08"
                                                            "f\x0c"
                                                            "g\x1f"
                                                            "h\x7f"
                                                            "i")),
        contentCase("other_scripts",
                    QString::fromUtf8("Gr\xC3\xBC\xC3\x9F\xC3\xA9 \xE6\x9D\xB1\xE4\xBA\xAC "
                                      "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xE2\x80\xA8 \xE2\x80\xA9")),
        contentCase("emoji", QString::fromUtf8("\xF0\x9F\x98\x80\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"
                                               "\xF0\x9F\x87\xB0\xF0\x9F\x87\xB7")),
        // Halves of a pair alone, as a script may leave them.
        ContentReportCase{"lone_halves_of_a_pair",
                          QStringLiteral("'a'+String.fromCharCode(0xD83D)+'b'+String.fromCharCode(0xDE00)+"
                                         "String.fromCharCode(0xDE00, 0xD83D)"),
                          QStringLiteral("a") + QChar(0xD83D) + QStringLiteral("b") + QChar(0xDE00) +
                              QChar(0xDE00) + QChar(0xD83D)},
        // A lone half last in a slice of the page's and one first in the next.
        ContentReportCase{"lone_halves_at_slice_ends",
                          QStringLiteral("'a'.repeat(8191)+String.fromCharCode(0xD83D)+'b'.repeat(8191)+"
                                         "String.fromCharCode(0xDE00)+'c'"),
                          QString(8191, QLatin1Char('a')) + QChar(0xD83D) + QString(8191, QLatin1Char('b')) +
                              QChar(0xDE00) + QStringLiteral("c")},
        contentCase("long_mixed_body", mixedBody(300 * 1024)), contentCase("empty", QString())),
    [](const auto &info) { return std::string(info.param.name); });

struct FormatCase {
  const char *name;
  QString html;
  QString selector;
  const char *key;
  QJsonValue expected;
};

class EditorFormat : public EditorTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(EditorFormat, TheSelectionReportsItsFormat) {
  const FormatCase &c = GetParam();
  controller_->setText(c.html);
  ASSERT_TRUE(waitUntil([&] { return !text().isEmpty(); }));
  formats_.clear();
  evalIn(controller_,
         QStringLiteral("(function(){var n=document.querySelector('.note-editable %1');"
                        "var r=document.createRange();r.selectNodeContents(n);"
                        "var s=window.getSelection();s.removeAllRanges();s.addRange(r);return true;})()")
             .arg(c.selector));
  ASSERT_TRUE(waitUntil([] { return !formats_.isEmpty(); })) << c.name;
  EXPECT_EQ(formats_.last().value(QLatin1String(c.key)), c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EditorFormat,
    ::testing::Values(FormatCase{"bold", QStringLiteral("<p><b>bold</b> plain</p>"), QStringLiteral("b"),
                                 "font", QJsonArray{true, false, false}},
                      FormatCase{"numbered_list",
                                 QStringLiteral("<ol style=\"list-style-type: lower-roman\"><li>x</li></ol>"),
                                 QStringLiteral("li"), "paragraph", QJsonArray{false, true}},
                      FormatCase{"list_style",
                                 QStringLiteral("<ol style=\"list-style-type: lower-roman\"><li>x</li></ol>"),
                                 QStringLiteral("li"), "listStyle",
                                 QJsonValue(QStringLiteral("lower-roman"))},
                      FormatCase{"centred", QStringLiteral("<p style=\"text-align:center\">c</p>"),
                                 QStringLiteral("p"), "align", QJsonArray{false, true, false, false}}),
    [](const auto &info) { return std::string(info.param.name); });

struct KeyCase {
  const char *name;
  QString setup; // keys held before
  int code;
  int reported;
  bool cancelled;
  int chars; // "totalChars" reports (a held Ctrl sends its own)
};

class EditorKeys : public EditorTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(EditorKeys, EscapeAndCommandEnterAreReportedAndCancelled) {
  const KeyCase &c = GetParam();
  int chars = 0;
  controller_->putHandler(QStringLiteral("totalChars"), [&chars](const QJsonArray &) { ++chars; });
  controller_->setText(QStringLiteral("<p>abc</p>"));
  const QVariant cancelled = evalIn(
      controller_,
      // A key pressed while Ctrl is held says so itself.
      QStringLiteral("(function(){zarizoPressedKeys=[];%1var e=$.Event('keydown',{keyCode:%2,which:%2,"
                     "ctrlKey:zarizoPressedKeys.indexOf(91)>=0});"
                     "$('.note-editable').trigger(e);var out=e.isDefaultPrevented();"
                     "$('.note-editable').trigger($.Event('keyup',{keyCode:%2,which:%2}));"
                     "$('.note-editable').trigger($.Event('keyup',{keyCode:17,which:17}));return out;})()")
          .arg(c.setup)
          .arg(c.code));
  ASSERT_TRUE(waitUntil([&] { return keys_.contains(c.reported); })) << c.name;
  EXPECT_EQ(cancelled.toBool(), c.cancelled) << c.name;
  runFor(100);
  EXPECT_EQ(chars, c.chars) << c.name;
  controller_->putHandler(QStringLiteral("totalChars"), [](const QJsonArray &) {});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EditorKeys,
    ::testing::Values(
        KeyCase{"escape", QString(), 27, 27, true, 0},
        KeyCase{"ctrl_enter",
                QStringLiteral(
                    "$('.note-editable').trigger($.Event('keydown',{keyCode:17,which:17,ctrlKey:true}));"),
                13, 13, true, 1},
        KeyCase{"ctrl_reported_as_command", QString(), 17, 91, false, 1},
        KeyCase{"plain_letter", QString(), 65, 65, false, 1}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(EditorTest, EveryNavigationButItsOwnPageIsRefused) {
  QSignalSpy refused(editor_, &RichMailEditor::navigationRefused);
  const QUrl own = editor_->pageView()->pageUrl();
  for (const char *target :
       {"https://127.0.0.1:9/summernote", "zarizo-content:/page1/other.html", "about:blank"}) {
    refused.clear();
    evalIn(controller_, QStringLiteral("location.href=%1; true")
                            .arg(RichMailEditorController::jsString(QString::fromLatin1(target))));
    EXPECT_TRUE(waitUntil([&] { return !refused.isEmpty(); }, 5000)) << target;
    EXPECT_TRUE(waitUntil(
        [&] {
          return evalIn(controller_, QStringLiteral("typeof zarizoStart === 'function' && location.href"))
                     .toString() == own.toString();
        },
        10000))
        << target;
  }
  EXPECT_TRUE(waitUntil([] { return editor_->isStarted(); }, 10000));
}

TEST_F(EditorTest, ALongQuoteInPartsReachesThePageWhole) {
  const QString html = quoteOfParts(3);
  controller_->setText(html);
  bool answered = false;
  controller_->evaluateJavascriptWithResult(QStringLiteral("true"),
                                            [&](const QVariant &, const QString &) { answered = true; });
  ASSERT_TRUE(waitUntil([&] { return answered; }, 20000));
  // The page's editor holds the text as it holds one given in one script.
  const QString whole = code();
  controller_->setText(QStringLiteral("<p>short</p>"));
  ASSERT_TRUE(waitUntil(
      [&] {
        return evalIn(controller_, QStringLiteral("$('#summernote-2').summernote('code')==='<p>short</p>'"))
            .toBool();
      },
      10000));
  evalIn(controller_, QStringLiteral("$('#summernote-2').summernote('code',%1); true")
                          .arg(RichMailEditorController::jsString(editorSafeHtml(html))));
  EXPECT_EQ(whole, code());
  EXPECT_TRUE(whole.contains(QString(QChar(0xD83D)) + QChar(0xDE00)));
  EXPECT_EQ(evalIn(controller_, QStringLiteral("(window.zarizoParts||[]).length")).toInt(), 0);
}

TEST_F(EditorTest, AQuotedBodyRunsNothingAndLoadsNothing) {
  ComposeConnectionCounter server;
  const QString hostile =
      QStringLiteral("<img src=x onerror=\"document.body.dataset.xss='img'\">"
                     "<img src=\"%1/pixel.png\"><div style=\"background:url(%1/bg.png)\">b</div>"
                     "<script>document.body.dataset.xss='script'</script>")
          .arg(server.origin());
  controller_->setText(hostile);
  runFor(300);
  // Even markup that bypasses the sanitizer runs no inline handler and
  // loads nothing: the page's policy allows only its own scripts.
  evalIn(controller_, QStringLiteral("document.querySelector('.note-editable').innerHTML=%1; true")
                          .arg(RichMailEditorController::jsString(hostile)));
  runFor(1000);
  EXPECT_EQ(evalIn(controller_, QStringLiteral("document.body.dataset.xss || 'none'")).toString(),
            QStringLiteral("none"));
  EXPECT_EQ(server.connections(), 0);
}

// A page that keeps the scripts it is given and answers each with its number.
class RecordingPage : public PageView {
public:
  QWidget *widget() override { return &widget_; }
  void loadPage() override {}
  QUrl pageUrl() const override { return {}; }
  void runJavaScript(const QString &script, std::function<void(const QVariant &)> done) override {
    scripts << script;
    if (done)
      done(int(scripts.size()));
  }
  void focusPage() override {}
  QStringList scripts;

private:
  QWidget widget_;
};

QString longQuote() {
  QString html = QStringLiteral("<script>document.body.dataset.xss='long'</script>");
  while (html.size() <= RichMailEditorController::inlineSanitizeChars)
    html += QStringLiteral("<p>quoted <b>line</b></p>");
  return html;
}

TEST(EditorController, WhatIsAskedAfterALongTextReachesThePageAfterIt) {
  RichMailEditorController controller;
  RecordingPage page;
  controller.attach(&page);
  controller.setText(longQuote());
  controller.execCommand(QStringLiteral("bold"));
  QVariant answer;
  controller.evaluateJavascriptWithResult(QStringLiteral("1"),
                                          [&](const QVariant &result, const QString &) { answer = result; });
  controller.setText(QStringLiteral("<p>short</p>"));
  // The long text is sanitized away from this thread; nothing overtakes it.
  EXPECT_TRUE(page.scripts.isEmpty());
  EXPECT_EQ(controller.heldScripts(), 4);
  ASSERT_TRUE(waitUntil([&] { return page.scripts.size() == 4; }, 10000)) << page.scripts.size();
  EXPECT_TRUE(page.scripts[0].contains(QStringLiteral("summernote('code'")));
  EXPECT_TRUE(page.scripts[0].contains(QStringLiteral("quoted <b>line</b>")));
  EXPECT_FALSE(page.scripts[0].contains(QStringLiteral("script"))) << "sanitized on its way too";
  EXPECT_EQ(page.scripts[1], QStringLiteral("document.execCommand(\"bold\",false);"));
  EXPECT_EQ(page.scripts[2], QStringLiteral("1"));
  EXPECT_EQ(answer.toInt(), 3);
  EXPECT_TRUE(page.scripts[3].contains(QStringLiteral("<p>short</p>")));
  EXPECT_EQ(controller.heldScripts(), 0);
  // With nothing held, scripts go at once.
  controller.execCommand(QStringLiteral("italic"));
  EXPECT_EQ(page.scripts.size(), 5);
}

TEST(EditorController, ALongTextGoesToThePageInPartsEachInATurnOfItsOwn) {
  RichMailEditorController controller;
  // Which turn of the event loop each script reached the page in.
  int turn = 0;
  QTimer turns;
  QObject::connect(&turns, &QTimer::timeout, [&] { ++turn; });
  turns.start(0);
  struct TurnPage : RecordingPage {
    int *turn = nullptr;
    QList<int> turns;
    void runJavaScript(const QString &script, std::function<void(const QVariant &)> done) override {
      turns << *turn;
      RecordingPage::runJavaScript(script, std::move(done));
    }
  } page;
  page.turn = &turn;
  controller.attach(&page);
  const QString html = quoteOfParts(3);
  controller.setText(html);
  QVariant answer;
  controller.evaluateJavascriptWithResult(QStringLiteral("1"),
                                          [&](const QVariant &result, const QString &) { answer = result; });
  ASSERT_TRUE(waitUntil([&] { return answer.isValid(); }, 10000));
  const qsizetype parts = page.scripts.size() - 2;
  ASSERT_GE(parts, 3);
  QString text;
  for (qsizetype i = 0; i < parts; ++i) {
    const QString &part = page.scripts[i];
    const qsizetype open = part.indexOf(u'"');
    const QJsonDocument literal =
        QJsonDocument::fromJson((u'[' + part.mid(open, part.lastIndexOf(u'"') - open + 1) + u']').toUtf8());
    ASSERT_TRUE(literal.isArray()) << i;
    const QString piece = literal.array().at(0).toString();
    EXPECT_LE(piece.size(), RichMailEditorController::pagePartChars) << i;
    EXPECT_FALSE(piece.back().isHighSurrogate()) << i;
    text += piece;
    if (i > 0) {
      EXPECT_GT(page.turns[i], page.turns[i - 1]) << i;
    }
  }
  // Put back together, the parts are the text the page took whole before.
  EXPECT_EQ(text, editorSafeHtml(html));
  EXPECT_TRUE(page.scripts[0].startsWith(QStringLiteral("window.zarizoParts=[")));
  EXPECT_TRUE(page.scripts[parts].contains(QStringLiteral("summernote('code',(window.zarizoParts||[])")));
  EXPECT_GT(page.turns[parts], page.turns[parts - 1]);
  EXPECT_EQ(page.scripts[parts + 1], QStringLiteral("1"));
  EXPECT_EQ(controller.heldScripts(), 0);
}

TEST(EditorController, ScriptsHeldForAPageThatGoesAreAnsweredAndDropped) {
  RichMailEditorController controller;
  RecordingPage page;
  controller.attach(&page);
  controller.setText(longQuote());
  bool answered = false;
  QVariant answer = 1;
  controller.evaluateJavascriptWithResult(QStringLiteral("1"), [&](const QVariant &result, const QString &) {
    answered = true;
    answer = result;
  });
  controller.detach();
  EXPECT_TRUE(answered);
  EXPECT_FALSE(answer.isValid());
  EXPECT_EQ(controller.heldScripts(), 0);
  // The text sanitized meanwhile goes nowhere, not into the next page either.
  RecordingPage next;
  controller.attach(&next);
  runFor(300);
  EXPECT_TRUE(page.scripts.isEmpty());
  EXPECT_TRUE(next.scripts.isEmpty());
  controller.setText(QStringLiteral("<p>short</p>"));
  ASSERT_EQ(next.scripts.size(), 1);
  EXPECT_TRUE(next.scripts[0].contains(QStringLiteral("<p>short</p>")));
}

TEST(EditorController, AReportedTextIsReadBackAsThePageWroteIt) {
  struct Case {
    QString reported;
    QString text;
  };
  const Case cases[] = {
      {QString(), QString()},
      {QStringLiteral("plain <b>text</b>"), QStringLiteral("plain <b>text</b>")},
      {QStringLiteral("%0022a%0022%005c%0025"), QStringLiteral("\"a\"\\%")},
      {QStringLiteral("%000a%0009%0000%001F"), QStringLiteral("\n\t") + QChar(0) + QChar(0x1f)},
      {QStringLiteral("%d83d%DE00"), QString(QChar(0xD83D)) + QChar(0xDE00)},
      {QStringLiteral("%00220"), QStringLiteral("\"0")},
      // A '%' the page did not write stays as it is.
      {QStringLiteral("%"), QStringLiteral("%")},
      {QStringLiteral("50% off"), QStringLiteral("50% off")},
      {QStringLiteral("%00"), QStringLiteral("%00")},
      {QStringLiteral("%0g22%0022"), QStringLiteral("%0g22\"")},
      {QStringLiteral("end%002"), QStringLiteral("end%002")},
  };
  for (const Case &c : cases) {
    QString out = QStringLiteral("kept ");
    RichMailEditorController::appendReportedText(out, c.reported);
    EXPECT_EQ(out, QStringLiteral("kept ") + c.text) << c.reported.toStdString();
  }
}

TEST(EditorController, OperationsWithoutAPageFailAndSaySo) {
  RichMailEditorController controller;
  QSignalSpy errors(&controller, &RichMailEditorController::errorReported);
  controller.setText(QStringLiteral("x"));
  ASSERT_EQ(errors.size(), 1);
  EXPECT_TRUE(errors.first().first().toString().startsWith(
      QStringLiteral("Editor page not ready, wait before evaluating this JS: ")));
  EXPECT_TRUE(errors.first().first().toString().endsWith(QLatin1Char('!')));
  EXPECT_FALSE(controller.addJavaScriptHandler(QStringLiteral("h"), [](const QJsonArray &) {}));
  EXPECT_EQ(errors.last().first().toString(),
            QStringLiteral("Editor page not ready, wait before adding a JS handler!"));
  QString error;
  controller.evaluateJavascriptWithResult(QStringLiteral("1"),
                                          [&](const QVariant &, const QString &e) { error = e; });
  EXPECT_EQ(error, QStringLiteral("Editor page not ready, wait before evaluating this JS: 1!"));
}

} // namespace
} // namespace zarizo::test
