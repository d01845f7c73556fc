// Renders the control kit in its states, in both themes, to PNG files for review.
#include "components/controls/button/button_tooltip.h"
#include "components/controls/button/zarizo_button.h"
#include "components/controls/control_icon/control_icon.h"
#include "components/controls/loading_indicator/custom_circular_loading_indicator.h"
#include "config/theme/theme_context.h"
#include "features/common/controls/integration_place_holder.h"
#include "features/common/controls/loading_bar.h"
#include "features/common/controls/zarizo_app_bar.h"
#include "features/common/controls/zarizo_search_bar.h"
#include "support/test_env.h"
#include "support/virtual_clock.h"

#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace zarizo;

namespace {

using K = LogicalKeyboardKey;

// The text colour is read from the theme once, at the call, and stored in the label's palette, so
// the theme mode has to be set before a caption is made.
QLabel *caption(const QString &text, QWidget *parent) {
  auto *l = new QLabel(text, parent);
  QFont f = ThemeContext::labelMedium().toFont(l->font());
  l->setFont(f);
  QPalette pal = l->palette();
  pal.setColor(QPalette::WindowText, ThemeContext::surfaceTint());
  l->setPalette(pal);
  return l;
}

// Makes the label used as a button face or a bar item, with the colour chosen by the caller. The
// parent may be left out when the label is handed to a holder such as ZarizoButton::setChild
// afterwards.
QLabel *text(const QString &t, const QColor &color, QWidget *parent = nullptr) {
  auto *l = new QLabel(t, parent);
  l->setFont(ThemeContext::bodyMedium().toFont(l->font()));
  QPalette pal = l->palette();
  pal.setColor(QPalette::WindowText, color);
  l->setPalette(pal);
  return l;
}

// Gives DiagonalStripesPainter a widget to paint on. The size is fixed at 120 by 48, so the layout
// cannot stretch the pattern and the two angles are compared on equal areas.
class StripesBox : public QWidget {
public:
  StripesBox(double angle, QWidget *parent) : QWidget(parent), angle_(angle) { setFixedSize(120, 48); }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    QColor stripe = ThemeContext::primary();
    // The alpha is set on a local copy, so the theme's primary colour keeps its own opacity for
    // the other widgets.
    stripe.setAlphaF(0.25);
    DiagonalStripesPainter{angle_, 4, 4, stripe, ThemeContext::outline()}.paint(p, size());
  }

private:
  // In radians: the box captioned as 30 degrees is made with M_PI / 6.
  double angle_;
};

// The interaction states of the button picture. setState() turns each one into calls on the
// button.
enum class State { normal, hover, pressed, disabled };

// Runs each test once per brightness on a fresh 860 by 560 top-level widget. What a test builds
// becomes a child of screen_, so resetting screen_ in TearDown deletes the whole tree, and tests
// hold plain pointers without deleting them.
class ControlsScreens : public ::testing::TestWithParam<Brightness> {
protected:
  static void SetUpTestSuite() {
    ThemeContext::install();
    // mkpath also makes the parent directories and succeeds when the path exists already. Saving
    // an image does not create its directory, so this has to come before the first save().
    QDir().mkpath(test::screenDir(QStringLiteral("controls")));
  }
  void SetUp() override {
    // Set before any widget exists, because captions, styles and palettes copy the theme colours
    // while they are being built.
    Utils::setThemeMode(GetParam() == Brightness::dark ? ThemeMode::dark : ThemeMode::light);
    screen_ = std::make_unique<QWidget>();
    screen_->setAutoFillBackground(true);
    screen_->resize(860, 560);
    Utils::setMainContext(screen_.get());
  }
  void TearDown() override {
    // The global context is cleared while its widget still exists, so it does not go on naming a
    // deleted one.
    Utils::setMainContext(nullptr);
    screen_.reset();
    // The mode belongs to the whole process, so it is put back for tests that run later.
    Utils::setThemeMode(ThemeMode::system);
  }
  // Shows the screen, lets pending layout and paint events run, then writes one PNG per theme, for
  // example "buttons-dark.png" in the controls directory. The pixels are compared with nothing:
  // the check fails when the file cannot be written, and the test carries on after it.
  void save(const char *what) {
    screen_->show();
    test::drainEvents();
    const QString name =
        QStringLiteral("%1/%2-%3.png")
            .arg(test::screenDir(QStringLiteral("controls")), QString::fromLatin1(what),
                 GetParam() == Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light"));
    last_ = screen_->grab().toImage();
    EXPECT_TRUE(last_.save(name)) << name.toStdString();
  }
  // Calls the button's own handlers instead of sending mouse events, so the picture does not
  // depend on where the real pointer is. The normal state leaves the button as it was built.
  void setState(ZarizoButton *b, State s) {
    switch (s) {
    case State::normal:
      break;
    case State::hover:
      b->handleEnter({});
      break;
    case State::pressed:
      // A pointer is over a button before it presses it, so the pressed state is entered through
      // hover.
      b->handleEnter({});
      b->handleTapDown({});
      break;
    case State::disabled:
      b->setButtonEnabled(false);
      break;
    }
  }
  // Tests move time with advance(), so a picture catches an animation at a chosen moment whatever
  // the speed of the machine.
  test::ScopedVirtualClock clock_;
  std::unique_ptr<QWidget> screen_;
  QImage last_;
};

// Draws a table of five kinds by four states. Row 0 holds the state names and column 0 the kind
// names, so the button of state index c stands in column c + 1.
TEST_P(ControlsScreens, Buttons) {
  setButtonTooltipPresenter({});
  auto *grid = new QGridLayout(screen_.get());
  grid->setContentsMargins(24, 24, 24, 24);
  grid->setHorizontalSpacing(24);
  grid->setVerticalSpacing(18);
  // The two arrays run in parallel and must keep the same order: index 2 gives State::pressed and
  // the heading "pressed", both in column 3.
  const State states[] = {State::normal, State::hover, State::pressed, State::disabled};
  const char *stateNames[] = {"normal", "hover", "pressed", "disabled"};
  for (int c = 0; c < 4; ++c)
    grid->addWidget(caption(QString::fromLatin1(stateNames[c]), screen_.get()), 0, c + 1);
  // Holds a factory and not a button, because each of the four columns needs an instance of its
  // own to put into its state.
  struct Kind {
    const char *name;
    std::function<ZarizoButton *()> make;
  };
  const Kind kinds[] = {
      {"filled",
       [] {
         ZarizoButtonStyle s;
         s.padding = EdgeInsets::symmetric(12, 7);
         s.backgroundColor = ThemeContext::primary();
         s.borderRadius = CornerRadii::circular(4);
         auto *b = new ZarizoButton(s, ZarizoButtonAnimationType::scaleAndOpacity);
         b->setChild(text(QStringLiteral("Connect Mail"), ThemeContext::onPrimary()));
         return b;
       }},
      {"icon",
       [] {
         ZarizoButtonStyle s;
         s.width = 32;
         s.height = 32;
         s.borderRadius = CornerRadii::circular(6);
         // The lambda is called on the spot, which lets the colour be made ten percent opaque
         // within a single assignment.
         s.hoverColor = [] {
           QColor c = ThemeContext::outlineVariant();
           c.setAlphaF(0.1);
           return c;
         }();
         auto *b = new ZarizoButton(s, ZarizoButtonAnimationType::scaleAndOpacity);
         b->setChild(new IconView(ControlIcon::plus(), 16, ThemeContext::outlineVariant()));
         return b;
       }},
      {"row",
       [] {
         ZarizoButtonStyle s;
         s.padding = EdgeInsets::symmetric(12, 8);
         s.alignment = Qt::AlignLeft | Qt::AlignVCenter;
         // The equal minimum and maximum pin the width at 150, while the height may grow from 0
         // without limit. All rows of the picture thus line up whatever their label.
         s.constraints = SizeConstraints{150, 150, 0, std::numeric_limits<double>::infinity()};
         auto *b = new ZarizoButton(s, ZarizoButtonAnimationType::scale);
         b->setChild(text(QStringLiteral("Design review"), ThemeContext::outlineVariant()));
         return b;
       }},
      {"selected row",
       [] {
         ZarizoButtonStyle s;
         s.padding = EdgeInsets::symmetric(12, 8);
         s.alignment = Qt::AlignLeft | Qt::AlignVCenter;
         s.constraints = SizeConstraints{150, 150, 0, std::numeric_limits<double>::infinity()};
         s.selectedBorderRadius = CornerRadii::circular(6);
         auto *b = new ZarizoButton(s, ZarizoButtonAnimationType::scaleAndOpacity);
         b->setChild(text(QStringLiteral("Inbox"), ThemeContext::outlineVariant()));
         // Selection is added to the state of the column, so this row shows selected together with
         // hover, pressed and disabled.
         b->setSelected(true);
         return b;
       }},
      {"outlined fab",
       [] {
         ZarizoButtonStyle s;
         s.padding = EdgeInsets::symmetric(14, 8);
         s.margin = EdgeInsets::all(6);
         s.backgroundColor = ThemeContext::outline();
         s.borderRadius = CornerRadii::circular(16);
         s.border = BorderSide{ThemeContext::surfaceVariant(), 1};
         s.boxShadow = ZarizoButton::fabShadow();
         auto *b = new ZarizoButton(s, ZarizoButtonAnimationType::opacity);
         b->setChild(text(QStringLiteral("New task"), ThemeContext::outlineVariant()));
         return b;
       }},
  };
  int row = 1;
  for (const auto &k : kinds) {
    grid->addWidget(caption(QString::fromLatin1(k.name), screen_.get()), row, 0);
    for (int c = 0; c < 4; ++c) {
      ZarizoButton *b = k.make();
      b->setOnTap([] {});
      grid->addWidget(b, row, c + 1, Qt::AlignLeft | Qt::AlignVCenter);
      b->show();
      setState(b, states[c]);
    }
    ++row;
  }
  // After the five kinds row is 6, an empty row. Giving it the stretch keeps the rows above at
  // their natural height.
  grid->setRowStretch(row, 1);
  // Time moves on after all states were set, so the buttons are drawn 260 ms into their
  // transitions and not at the first frame.
  clock_->advance(260);
  save("buttons");
}

TEST_P(ControlsScreens, TooltipWithShortcuts) {
  // With no presenter installed the hover below produces the fallback bubble, which is the one
  // this test asserts and pictures.
  setButtonTooltipPresenter({});
  auto *column = new QVBoxLayout(screen_.get());
  // The wide left and top margins keep the small button away from the window's edges, which leaves
  // room for the bubble around it.
  column->setContentsMargins(200, 120, 24, 24);
  ZarizoButtonStyle s;
  s.width = 32;
  s.height = 32;
  s.borderRadius = CornerRadii::circular(6);
  auto *b = new ZarizoButton(s, ZarizoButtonAnimationType::scaleAndOpacity);
  b->setChild(new IconView(ControlIcon::close(), 16, ThemeContext::outlineVariant()));
  b->setOnTap([] {});
  ZarizoButtonOptions o;
  ZarizoButtonKeyboardShortcut del;
  del.title = QStringLiteral("Delete task");
  del.keys = {K::meta(), K::deleteKey()};
  // keys is one chord, whereas subkeys is a list of chords, hence the double braces: this adds the
  // single alternative of meta with backspace.
  del.subkeys = {{K::meta(), K::backspace()}};
  ZarizoButtonKeyboardShortcut done;
  done.title = QStringLiteral("Mark done");
  done.keys = {K::meta(), K::shift(), K::character('d')};
  o.shortcuts = {del, done};
  b->setOptions(o);
  column->addWidget(b, 0, Qt::AlignLeft | Qt::AlignTop);
  column->addStretch(1);
  // The window is shown and laid out before the hover, so the button already has its final
  // position when the bubble is made.
  screen_->show();
  test::drainEvents();
  b->handleEnter({});
  // Stops the test here when there is no bubble, as the picture would then show a bare button.
  ASSERT_NE(ButtonTooltip::currentFallbackBubble(), nullptr);
  save("tooltip");
  // Ends the hover while the button still exists, before TearDown deletes it with the screen.
  b->handleExit();
}

TEST_P(ControlsScreens, AppBarAndSearchBar) {
  auto *column = new QVBoxLayout(screen_.get());
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(12);
  // Builds one bar item. Without tap the handler stays empty, and highlight is left false except
  // for the single item of the second bar.
  auto item = [](ControlIcon icon, bool tap, bool highlight = false) {
    ZarizoAppBarButton b;
    b.icon = std::move(icon);
    if (tap)
      b.onTap = [] {};
    b.hightlight = highlight;
    return b;
  };
  ZarizoAppBarButton divider;
  divider.isDivider = true;
  ZarizoAppBarButton chip;
  // A builder and not a finished label: the bar calls it with the parent the label is to have.
  chip.child = [](QWidget *parent) {
    return text(QStringLiteral("Today"), ThemeContext::outlineVariant(), parent);
  };
  chip.onTap = [] {};
  chip.backgroundColor = ThemeContext::surfaceVariant();
  column->addWidget(
      caption(QStringLiteral("app bar: leading, title, trailing (search hovered)"), screen_.get()));
  auto *bar = new ZarizoAppBar(
      {item(ControlIcon::more(), true)}, QStringLiteral("Inbox"),
      {chip, divider, item(ControlIcon::search(), true), item(ControlIcon::plus(), true)}, screen_.get());
  bar->setBackgroundColor(ThemeContext::background());
  column->addWidget(bar);
  column->addWidget(
      caption(QStringLiteral("app bar: no items, one highlighted item (pulse)"), screen_.get()));
  auto *plain = new ZarizoAppBar({},
                                 QStringLiteral("A long pane title that is cut off with an ellipsis at the "
                                                "end of the bar when the window is too narrow to hold it"),
                                 {item(ControlIcon::plus(), true, true)}, screen_.get());
  plain->setBackgroundColor(ThemeContext::background());
  column->addWidget(plain);

  // Static, so that the notifiers outlive the search bars. The bars are children of screen_ and
  // are deleted in TearDown, after the locals of this function are gone. Both themes share the two
  // objects, so a test should not change their values.
  static ValueNotifier<std::optional<bool>> idle, busy(std::optional<bool>(true));
  column->addWidget(
      caption(QStringLiteral("search bar: empty, with text, searching, not dismissible"), screen_.get()));
  ZarizoSearchBarOptions a;
  a.hintText = QStringLiteral("Search channels");
  column->addWidget(new ZarizoSearchBar(idle, a, screen_.get()));
  ZarizoSearchBarOptions b;
  b.text = QStringLiteral("design review");
  column->addWidget(new ZarizoSearchBar(idle, b, screen_.get()));
  // Takes the same options as the bar above it, so the difference between the two in the picture
  // comes from the busy notifier alone.
  column->addWidget(new ZarizoSearchBar(busy, b, screen_.get()));
  ZarizoSearchBarOptions d;
  d.hintText = QStringLiteral("Time zone");
  d.isDismissible = false;
  column->addWidget(new ZarizoSearchBar(idle, d, screen_.get()));
  column->addStretch(1);
  screen_->show();
  test::drainEvents();
  // Index 2 is the search item that the first caption calls hovered. Adding or removing an item
  // ahead of it shifts the index.
  bar->itemButtons()[2]->handleEnter({});
  clock_->advance(250);
  save("app-bar-search-bar");
}

TEST_P(ControlsScreens, IndicatorsAndPlaceholder) {
  auto *grid = new QGridLayout(screen_.get());
  grid->setContentsMargins(24, 24, 24, 24);
  grid->setSpacing(16);
  grid->addWidget(caption(QStringLiteral("spinners 8 / 18 / 40"), screen_.get()), 0, 0);
  auto *spinners = new QWidget(screen_.get());
  auto *row = new QHBoxLayout(spinners);
  row->addWidget(new CustomCircularLoadingIndicator(8, ThemeContext::primary()));
  // On a filled button face, in the default on-primary colour.
  auto *face = new QWidget;
  // A plain child widget paints no background by default, so without this the primary colour set
  // as its Window role would not be seen behind the spinner.
  face->setAutoFillBackground(true);
  QPalette pal = face->palette();
  pal.setColor(QPalette::Window, ThemeContext::primary());
  face->setPalette(pal);
  auto *faceRow = new QHBoxLayout(face);
  faceRow->addWidget(new CustomCircularLoadingIndicator(18));
  row->addWidget(face);
  row->addWidget(new CustomCircularLoadingIndicator(40, ThemeContext::outlineVariant()));
  row->addStretch(1);
  grid->addWidget(spinners, 0, 1);

  // Row i + 1 holds the caption and the bar of index i, so the names must follow the order in
  // which the bars are configured below.
  const char *barNames[] = {"loading bar: inactive", "loading", "success (mid fade)", "failure (mid fade)"};
  LoadingBar *bars[4];
  for (int i = 0; i < 4; ++i) {
    grid->addWidget(caption(QString::fromLatin1(barNames[i]), screen_.get()), i + 1, 0);
    bars[i] = new LoadingBar(screen_.get());
    bars[i]->setStripHeight(8);
    bars[i]->setLineColor(ThemeContext::outline());
    grid->addWidget(bars[i], i + 1, 1);
  }
  // Bar 0 is told to load but is not made active, which is the case its caption calls inactive.
  bars[0]->setLoading(true);
  bars[1]->setActive(true);
  bars[1]->setLoading(true);
  for (int i = 2; i < 4; ++i) {
    bars[i]->setActive(true);
    bars[i]->setLoading(true);
    // The outcome is set before loading ends, so it is known when the fade starts: true for bar 2,
    // the success, and false for bar 3, the failure.
    bars[i]->setOutcome(i == 2);
    bars[i]->setLoading(false);
  }
  grid->addWidget(caption(QStringLiteral("stripes 0 / 30 degrees"), screen_.get()), 5, 0);
  auto *stripes = new QWidget(screen_.get());
  auto *srow = new QHBoxLayout(stripes);
  srow->addWidget(new StripesBox(0, stripes));
  srow->addWidget(new StripesBox(M_PI / 6, stripes));
  srow->addStretch(1);
  grid->addWidget(stripes, 5, 1);
  grid->addWidget(caption(QStringLiteral("placeholder (mail)"), screen_.get()), 6, 0);
  grid->addWidget(IntegrationPlaceHolder::forTab(TabType::mail, screen_.get()), 6, 1);
  // The empty row 7 takes the spare height, and column 1 the spare width so that the bars are
  // drawn long.
  grid->setRowStretch(7, 1);
  grid->setColumnStretch(1, 1);
  screen_->show();
  test::drainEvents();
  // This moment is part of the picture: half a second after the loads ended, the last two bars are
  // in the middle of their fade, as their captions say.
  clock_->advance(500);
  save("indicators");
}

// The returned word becomes the end of the test's name, so it must be unique per parameter and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Both, ControlsScreens, ::testing::Values(Brightness::light, Brightness::dark),
                         [](const auto &info) { return info.param == Brightness::dark ? "dark" : "light"; });

} // namespace
