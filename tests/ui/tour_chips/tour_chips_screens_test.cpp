// Renders a tour step, the suggestion list and the chip input in both
// themes to PNG files for review.
#include "components/controls/feature_tour/guide.h"
#include "components/controls/feature_tour/guide_host.h"
#include "components/controls/suggestion_field/suggestion_field.h"
#include "components/controls/tag_editor/chip_input_field.h"
#include "config/theme/theme_context.h"
#include "support/test_env.h"
#include "support/virtual_clock.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace zarizo;

namespace {

// A rounded box standing for a row or a card of a real screen.
class SampleCard : public QWidget {
public:
  // The title may be empty, which leaves just the box; the chip input test uses it that way as a
  // frame.
  SampleCard(QString title, QWidget *parent) : QWidget(parent), title_(std::move(title)) {}

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ThemeContext::outline(), 1));
    p.setBrush(ThemeContext::surface());
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    p.setPen(ThemeContext::onSurface());
    p.setFont(ThemeContext::bodyMedium().toFont(font()));
    p.drawText(rect().adjusted(14, 0, -14, 0), Qt::AlignVCenter | Qt::AlignLeft, title_);
  }

private:
  QString title_;
};

// A chip as the mail compose window shows a recipient.
class SampleChip : public QLabel {
public:
  // The font is set before the width is measured, as fontMetrics() follows the current font. The
  // side margins take 20 of the 28 extra pixels and 8 are spare: a text 100 wide gives a chip 128
  // wide.
  SampleChip(const QString &text, QWidget *parent) : QLabel(text, parent) {
    setFont(ThemeContext::bodySmall().toFont(font()));
    setContentsMargins(10, 0, 10, 0);
    setFixedHeight(26);
    setFixedWidth(fontMetrics().horizontalAdvance(text) + 28);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, ThemeContext::onSurface());
    setPalette(pal);
  }

protected:
  void paintEvent(QPaintEvent *event) override {
    {
      // The inner block ends this painter before QLabel::paintEvent() opens its own, since a
      // widget can have one active painter at a time. The fill goes first so that the text lies on
      // top.
      QPainter p(this);
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(Qt::NoPen);
      QColor fill = ThemeContext::primary();
      fill.setAlphaF(0.15);
      p.setBrush(fill);
      // The inset leaves 22 of the 26 pixels of height, and a radius of 11 is half of that, so the
      // ends are full half circles.
      p.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 11, 11);
    }
    QLabel::paintEvent(event);
  }
};

// SetUp leaves the screen hidden. A test places its widgets, calls showScreen(), drives them with
// keys and virtual time, and then calls save(), which fills last_ for pixel().
class TourChipsScreens : public ::testing::TestWithParam<Brightness> {
protected:
  static void SetUpTestSuite() {
    ThemeContext::install();
    QDir().mkpath(test::screenDir(QStringLiteral("tour_chips")));
  }
  void SetUp() override {
    Utils::setThemeMode(GetParam() == Brightness::dark ? ThemeMode::dark : ThemeMode::light);
    screen_ = std::make_unique<QWidget>();
    screen_->setAutoFillBackground(true);
    screen_->resize(720, 480);
    Utils::setMainContext(screen_.get());
  }
  // Events are drained after the screen is deleted, so work still queued by the widgets is done
  // before the theme mode changes.
  void TearDown() override {
    Utils::setMainContext(nullptr);
    screen_.reset();
    test::drainEvents();
    Utils::setThemeMode(ThemeMode::system);
  }
  // The window is made active because a widget gets keyboard focus only in the active window, and
  // the typing tests call setFocus() right after this.
  void showScreen() {
    screen_->show();
    QApplication::setActiveWindow(screen_.get());
    test::drainEvents();
  }
  void save(const char *what) {
    test::drainEvents();
    const QString name =
        QStringLiteral("%1/%2-%3.png")
            .arg(test::screenDir(QStringLiteral("tour_chips")), QString::fromLatin1(what),
                 GetParam() == Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light"));
    last_ = screen_->grab().toImage();
    EXPECT_TRUE(last_.save(name)) << name.toStdString();
  }
  // Turns a widget position into an image position: at a ratio of 2, (160, 260) reads pixel (320,
  // 520). Valid after save(), as last_ is a null image before that.
  QColor pixel(QPoint at) const { return last_.pixelColor(at * last_.devicePixelRatio()); }

  test::ScopedVirtualClock clock_;
  std::unique_ptr<QWidget> screen_;
  QImage last_;
};

TEST_P(TourChipsScreens, TourStep) {
  auto *content = new QWidget;
  auto *host = new GuideHost(content, {}, screen_.get());
  host->setGeometry(screen_->rect());
  const char *rows[] = {"Design review notes", "Quarterly planning", "Lunch with Mia"};
  // Cards 44 high at a step of 56 leave gaps of 12 and start at 70, 126 and 182. The guide target
  // below takes the fourth place, at 238.
  for (int i = 0; i < 3; ++i) {
    auto *card = new SampleCard(QString::fromLatin1(rows[i]), content);
    card->setGeometry(24, 70 + 56 * i, 300, 44);
  }
  auto *linked = new SampleCard(QStringLiteral("Linked event"), content);
  linked->setGeometry(420, 330, 220, 44);
  // Bound under the same name that linkedKeys lists, and before startGuide(), so the step can find
  // this second widget.
  GuideKeys::bind(QStringLiteral("linkedEvent"), linked);
  GuideOptions o;
  o.key = QStringLiteral("inboxItem");
  o.linkedKeys = {QStringLiteral("linkedEvent")};
  o.title = QStringLiteral("Inbox from Mail & Chat");
  o.description = QStringLiteral("Your connected emails and chats, all in one place.\n"
                                 "Click to read, Reply to respond, Drag & Drop to turn into tasks.");
  // The guide wraps a card made without a parent and carries the key by which startGuide() picks
  // the step.
  auto *target = new Guide(new SampleCard(QStringLiteral("Weekly sync \u2014 agenda"), nullptr), o, content);
  target->setGeometry(24, 70 + 56 * 3, 300, 44);
  showScreen();
  host->startGuide({QStringLiteral("inboxItem")});
  test::drainEvents();
  // Without an overlay entry the picture would show the plain screen, so the test stops here.
  ASSERT_NE(target->overlayEntry(), nullptr);
  save("tour_step");
  // Darkened outside the hole, the hole shows the live card.
  const QColor outside = pixel({600, 40});
  // Row 238 plus half the card's height gives y = 260, the middle of the target. The other point,
  // at (600, 40), is clear of all the cards.
  const QColor inHole = pixel({160, 70 + 56 * 3 + 22});
  EXPECT_LT(outside.lightness(), inHole.lightness());
}

TEST_P(TourChipsScreens, SuggestionList) {
  auto *label = new QLabel(QStringLiteral("Location"), screen_.get());
  label->setGeometry(24, 24, 200, 20);
  SuggestionField::Options o;
  // Returns the same four places for any text and does not filter, so the list is known in
  // advance. The text is taken by value, which keeps it alive inside the coroutine.
  o.search = [](QString text) -> QCoro::Task<QList<SuggestionFieldEntry>> {
    const char *places[] = {
        "Caf\u00e9 Lumi\u00e8re, 12 Rue des Lilas, Paris",
        "Central Library \u2014 Room 4B, 300 Main Street, Springfield, with a long address "
        "that needs two lines",
        "Harbor Conference Center", "North Park Pavilion"};
    QList<SuggestionFieldEntry> out;
    // The names hold accented letters and a dash, so they are decoded as UTF-8.
    for (const char *p : places)
      out.append({QString::fromUtf8(p), QVariant(text), {}});
    co_return out;
  };
  auto *field = new SuggestionField(o, screen_.get());
  field->setGeometry(24, 48, 360, 36);
  showScreen();
  field->textField()->setFocus();
  QTest::keyClicks(field->textField(), QStringLiteral("ca"));
  // The search waits for a pause in typing; 400 ms of virtual time bring it on, and draining
  // events lets the result reach the list.
  clock_->advance(400);
  test::drainEvents();
  // The key is the text of the third entry, so that row is drawn as highlighted. It is set once
  // the list has its entries.
  field->setHighlightedKey(QString::fromUtf8("Harbor Conference Center"));
  ASSERT_NE(field->listBox(), nullptr);
  save("suggestion_list");
}

TEST_P(TourChipsScreens, ChipInput) {
  QStringList tags = {QStringLiteral("anna@example.com"), QStringLiteral("bo.lindqvist@example.org"),
                      QStringLiteral("carla@example.net"), QStringLiteral("dev-team@example.com"),
                      QStringLiteral("eve@example.com")};
  ChipInputField::Options o;
  // Must equal the number of tags, because tagBuilder indexes the list without a check. The lambda
  // holds its own copy of the list, so the field can call it at any time.
  o.length = int(tags.size());
  o.tagBuilder = [tags](int index, QWidget *parent) { return new SampleChip(tags[index], parent); };
  o.hintText = QStringLiteral("Add guests");
  o.padding = QMargins(8, 6, 8, 6);
  o.suggestionPadding = QMargins(0, 4, 0, 4);
  // The three addresses come back for any query; they begin with the "f" typed below.
  o.findSuggestions = [](QString query) -> QCoro::Task<QList<QVariant>> {
    co_return QList<QVariant>{QStringLiteral("frank@example.com"), QStringLiteral("fiona.garcia@example.com"),
                              QStringLiteral("felix@example.org")};
  };
  o.suggestionBuilder = [](ChipInputField *, const QVariant &s, int, int, bool,
                           const std::optional<QString> &) {
    auto *row = new QLabel(s.toString());
    row->setFont(ThemeContext::bodyMedium().toFont(row->font()));
    row->setContentsMargins(14, 0, 14, 0);
    row->setFixedHeight(40);
    return row;
  };
  // Made before the editor, so it lies beneath it: later siblings are stacked on top. Its height
  // waits until the editor's is known.
  auto *frame = new SampleCard(QString(), screen_.get());
  frame->setGeometry(20, 20, 440, 0);
  auto *editor = new ChipInputField(o, screen_.get());
  // The height follows from how the chips wrap at a width of 432. The frame is then set 4 pixels
  // outside on each side, hence 440 wide and 8 higher.
  editor->setGeometry(24, 24, 432, editor->heightForWidth(432));
  frame->setGeometry(20, 20, 440, editor->height() + 8);
  showScreen();
  editor->textField()->setFocus();
  QTest::keyClicks(editor->textField(), QStringLiteral("f"));
  // Moves the clock by exactly the field's own delay, so the test keeps working if that constant
  // changes.
  clock_->advance(ChipInputField::debounceMs);
  test::drainEvents();
  // Sent after the suggestions have arrived, so that the key has a list to act on.
  QTest::keyClick(editor->textField(), Qt::Key_Down);
  test::drainEvents();
  ASSERT_NE(editor->suggestionBox(), nullptr);
  // One line of chips needs 26 pixels plus 12 of padding, 38 in all, and stays under 40; two lines
  // need at least 64.
  EXPECT_GT(editor->height(), 40) << "the tags wrap onto a second line";
  save("chip_input");
}

// The suffix shows the theme, as in Themes/TourChipsScreens.TourStep/light.
INSTANTIATE_TEST_SUITE_P(Themes, TourChipsScreens, ::testing::Values(Brightness::light, Brightness::dark),
                         [](const auto &info) { return info.param == Brightness::dark ? "dark" : "light"; });

} // namespace
