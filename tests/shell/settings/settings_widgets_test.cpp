#include "components/controls/button/zarizo_button.h"
#include "components/controls/control_icon/control_icon.h"
#include "components/controls/rounded_fill/rounded_fill.h"
#include "components/controls/zoom/zoom_factor.h"
#include "config/theme/theme_context.h"
#include "features/common/popups/popup_menu.h"
#include "shell/settings/settings_widgets.h"

#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace zarizo::test {
namespace {

// The box of a drop-down: 180 x 32, its face at its left, centred down;
// free, it takes the size of its face.
ZarizoButtonStyle faceBox(bool fixed) {
  ZarizoButtonStyle style;
  if (fixed) {
    style.width = 180;
    style.height = 32;
  }
  style.padding = EdgeInsets::symmetric(10, 0);
  style.alignment = Qt::AlignLeft | Qt::AlignVCenter;
  return style;
}

struct Case {
  const char *name;
  QString text;
  std::optional<QColor> swatch;
  bool leadingIcon = false;
  bool trailingIcon = false;
  int spacing = 6;
  int maxTextWidth = QWIDGETSIZE_MAX;
};

// The row of widgets a button's drawn label stands for: the swatch or the
// icon, the label, the icon.
QWidget *rowOfWidgets(const Case &c, const TextStyle &style, const QColor &color) {
  auto *row = new QWidget;
  auto *h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(c.spacing);
  if (c.swatch) {
    auto *square = new RoundedFill(
        *c.swatch, [] { return qreal(3); }, row);
    square->setFixedSize(14, 14);
    h->addWidget(square);
  }
  if (c.leadingIcon)
    h->addWidget(new IconView(ControlIcon::glyph(59528), 16, color, row));
  QLabel *label = SettingsUi::label(c.text, style, color, row);
  if (c.maxTextWidth < QWIDGETSIZE_MAX)
    label->setMaximumWidth(c.maxTextWidth);
  h->addWidget(label, 1);
  if (c.trailingIcon)
    h->addWidget(new IconView(ControlIcon::glyph(59682), 16, ThemeContext::outlineVariant(), row));
  return row;
}

// The drawn label of a button with its marks.
void drawLabel(ZarizoButton *button, const Case &c, const TextStyle &style, const QColor &color) {
  std::optional<LabelMark> leading;
  if (c.swatch)
    leading = LabelMark{std::nullopt, *c.swatch, 14, c.spacing};
  else if (c.leadingIcon)
    leading = LabelMark{ControlIcon::glyph(59528), color, zoomedPx(16), c.spacing};
  std::optional<LabelMark> trailing;
  if (c.trailingIcon)
    trailing = LabelMark{ControlIcon::glyph(59682), &ThemeContext::outlineVariant, zoomedPx(16), c.spacing};
  button->setLabel(c.text, style, color, leading, trailing, c.maxTextWidth);
}

// A drop-down's face and a settings list entry, drawn by their buttons,
// draw and take the room exactly as the row of widgets they stand for,
// whatever their text.
TEST(ButtonLabel, DrawsAsTheRowOfWidgets) {
  ThemeContext::install();
  const QString longText =
      QStringLiteral("A calendar with a name far too long for the button it is shown in");
  const std::vector<Case> cases{
      {"plain drop-down", QStringLiteral("1 hour"), std::nullopt, false, true, 6, 140},
      {"drop-down with a swatch", QStringLiteral("Red"), QColor(0xf4, 0x43, 0x36), false, true, 6, 124},
      {"long title, cut", longText, QColor(0x1e, 0x88, 0xe5), false, true, 6, 124},
      {"right to left", QStringLiteral("ساعة واحدة"), std::nullopt, false, true, 6, 140},
      {"list entry", QStringLiteral("Notifications"), std::nullopt, true, false, 8},
      {"no marks", QStringLiteral("Terms"), std::nullopt, false, false, 8},
  };
  const TextStyle style = ThemeContext::bodyMedium();
  const QColor color = ThemeContext::onBackground();
  for (const Case &c : cases)
    for (const bool fixed : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (fixed ? ", in a fixed box" : ", in a free box"));
      ZarizoButton drawn(faceBox(fixed), ZarizoButtonAnimationType::scale);
      drawLabel(&drawn, c, style, color);
      ZarizoButton expected(faceBox(fixed), ZarizoButtonAnimationType::scale);
      expected.setChild(rowOfWidgets(c, style, color));
      drawn.show();
      expected.show();
      // The room a layout gives it, and what it shows there.
      EXPECT_EQ(drawn.sizeHint(), expected.sizeHint());
      EXPECT_EQ(drawn.minimumSizeHint(), expected.minimumSizeHint());
      EXPECT_EQ(drawn.size(), expected.size());
      EXPECT_TRUE(drawn.grab().toImage() == expected.grab().toImage());
      // Its text is read back, and no child stands for it.
      EXPECT_EQ(drawn.drawnText(), c.text);
      EXPECT_EQ(drawn.findChild<QLabel *>(), nullptr);
    }
}

// A drawn label given a new text (a drop-down's face after a choice) takes
// the room and draws as one drawn with that text from the first.
TEST(ButtonLabel, TakesANewText) {
  ThemeContext::install();
  const TextStyle style = ThemeContext::bodyMedium();
  const Case first{"face", QStringLiteral("None"), std::nullopt, false, true, 6, 140};
  for (const QString &text : {QStringLiteral("Inbox, Work"), QStringLiteral("A"),
                              QStringLiteral("Inbox, Work, Receipts, Travel, Family, Newsletters")}) {
    SCOPED_TRACE(text.toStdString());
    QWidget host;
    auto *column = new QVBoxLayout(&host);
    auto *changed = new ZarizoButton(faceBox(false), ZarizoButtonAnimationType::scale);
    drawLabel(changed, first, style, ThemeContext::onBackground());
    column->addWidget(changed, 0, Qt::AlignLeft);
    host.show();
    changed->setLabelText(text);
    Case now = first;
    now.text = text;
    auto *fresh = new ZarizoButton(faceBox(false), ZarizoButtonAnimationType::scale);
    drawLabel(fresh, now, style, ThemeContext::onBackground());
    column->addWidget(fresh, 0, Qt::AlignLeft);
    ASSERT_TRUE(QTest::qWaitFor([&] { return changed->size() == fresh->size(); }));
    EXPECT_EQ(changed->drawnText(), text);
    EXPECT_TRUE(changed->grab().toImage() == fresh->grab().toImage());
  }
}

// A drawn label whose colours are theme roles follows a change of theme: it
// draws as one made in the new theme.
TEST(ButtonLabel, FollowsAChangeOfTheme) {
  ThemeContext::install();
  const TextStyle style = ThemeContext::bodyMedium();
  const Case face{"face", QStringLiteral("1 hour"), std::nullopt, false, true, 6, 140};
  const auto made = [&] {
    // A fill of its own under the text: the page's colour changes too.
    ZarizoButtonStyle filled = faceBox(true);
    filled.backgroundColor = QColor(128, 128, 128);
    auto button = std::make_unique<ZarizoButton>(filled, ZarizoButtonAnimationType::scale);
    const LabelMark mark{ControlIcon::glyph(59682), &ThemeContext::outlineVariant, 16, 6};
    button->setLabel(face.text, style, &ThemeContext::onBackground, std::nullopt, mark, face.maxTextWidth);
    button->show();
    return button;
  };
  ThemeContext::setPlatformBrightnessOverride(Brightness::light);
  std::unique_ptr<ZarizoButton> kept = made();
  const QImage light = kept->grab().toImage();
  ThemeContext::setPlatformBrightnessOverride(Brightness::dark);
  std::unique_ptr<ZarizoButton> fresh = made();
  const QImage dark = fresh->grab().toImage();
  EXPECT_FALSE(light == dark);
  EXPECT_TRUE(QTest::qWaitFor([&] { return kept->grab().toImage() == dark; }));
  ThemeContext::setPlatformBrightnessOverride(std::nullopt);
}

// Off limits, a drawn label fades itself: it draws as a disabled button's
// row of widgets, under its opacity effect of one half, would, and draws
// as before once the button takes input again.
TEST(ButtonLabel, FadesItselfOnADisabledButton) {
  ThemeContext::install();
  const auto channelsApart = [](const QImage &a, const QImage &b) {
    if (a.size() != b.size())
      return 255;
    int most = 0;
    for (int y = 0; y < a.height(); ++y)
      for (int x = 0; x < a.width(); ++x) {
        const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
        most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                         std::abs(qBlue(p) - qBlue(q))});
      }
    return most;
  };
  const TextStyle style = ThemeContext::bodyMedium();
  const QColor color = ThemeContext::onBackground();
  for (const std::optional<QColor> swatch :
       {std::optional<QColor>(), std::optional<QColor>(QColor(Qt::red))}) {
    const Case c{"face", QStringLiteral("1 hour"), swatch, false, true, 6, swatch ? 124 : 140};
    ZarizoButton off(faceBox(true), ZarizoButtonAnimationType::scale);
    drawLabel(&off, c, style, color);
    ZarizoButton plain(faceBox(true), ZarizoButtonAnimationType::scale);
    drawLabel(&plain, c, style, color);
    ZarizoButton faded(faceBox(true), ZarizoButtonAnimationType::scale);
    faded.setChild(rowOfWidgets(c, style, color));
    for (ZarizoButton *b : {&off, &plain, &faded})
      b->show();
    off.setButtonEnabled(false);
    faded.setButtonEnabled(false);
    ASSERT_NE(faded.child()->graphicsEffect(), nullptr);
    // Rounding apart.
    EXPECT_LE(channelsApart(off.grab().toImage(), faded.grab().toImage()), 1);
    EXPECT_GT(channelsApart(off.grab().toImage(), plain.grab().toImage()), 1);
    off.setButtonEnabled(true);
    EXPECT_EQ(channelsApart(off.grab().toImage(), plain.grab().toImage()), 0);
  }
}

// The row of widgets a settings row stands for: a word-wrapped label (over
// a label of the note, 2 apart) beside the control.
QWidget *rowOfLabels(const QString &text, const QString &note, QWidget *control) {
  auto *row = new QWidget;
  auto *line = new QHBoxLayout(row);
  line->setContentsMargins(0, 4, 0, 4);
  QLabel *own = SettingsUi::label(text, ThemeContext::bodyMedium(), ThemeContext::onBackground(), row);
  own->setWordWrap(true);
  if (note.isEmpty()) {
    line->addWidget(own, 1);
  } else {
    auto *pair = new QVBoxLayout;
    pair->setContentsMargins(0, 0, 0, 0);
    pair->setSpacing(2);
    QLabel *below = SettingsUi::label(note, ThemeContext::bodySmall(), ThemeContext::outlineVariant(), row);
    below->setWordWrap(true);
    pair->addWidget(own);
    pair->addWidget(below);
    line->addLayout(pair, 1);
  }
  line->addWidget(control, 0, Qt::AlignRight | Qt::AlignVCenter);
  return row;
}

// A settings row draws its label and note itself: it measures and draws as
// the row of labels it stands for, at every text size, wrapped or not,
// with or without the note, beside a control shorter or taller than the
// text, given more height than it asks for or just its own; the control is
// its only child, placed where it was.
TEST(SettingsRow, MeasuresAndDrawsAsTheRowOfItsLabelAndControl) {
  ThemeContext::install();
  const QString text = QStringLiteral("Default all-day task reminder");
  const QString signIn = QStringLiteral("Sign in to change this setting");
  const auto control = [](int height) {
    auto *box = new QWidget;
    box->setFixedSize(60, height);
    box->setAutoFillBackground(true);
    QPalette pal = box->palette();
    pal.setColor(QPalette::Window, Qt::darkCyan);
    box->setPalette(pal);
    return box;
  };
  for (const double scale : {0.8, 1.0, 1.2})
    for (const QString &note : {QString(), signIn})
      for (const int controlHeight : {20, 32, 70})
        for (const int width : {140, 220, 400})
          for (const int extra : {0, 5}) {
            SCOPED_TRACE(QStringLiteral("scale %1, note %2, control %3, width %4, extra %5")
                             .arg(scale)
                             .arg(!note.isEmpty())
                             .arg(controlHeight)
                             .arg(width)
                             .arg(extra)
                             .toStdString());
            ThemeContext::setTextScaler(scale);
            std::unique_ptr<QWidget> expected(rowOfLabels(text, note, control(controlHeight)));
            QWidget *own = control(controlHeight);
            auto actual = std::make_unique<SettingsRow>(text, ThemeContext::bodyMedium(),
                                                        ThemeContext::onBackground(), own);
            if (!note.isEmpty())
              actual->setNote(note, ThemeContext::bodySmall(), ThemeContext::outlineVariant());
            EXPECT_EQ(SettingsUi::rowLabel(actual.get()), text);
            EXPECT_EQ(SettingsUi::noteOf(actual.get()), note);
            EXPECT_EQ(actual->accessibleName(), text);
            EXPECT_EQ(actual->accessibleDescription(), note);
            EXPECT_EQ(actual->findChildren<QWidget *>(), QList<QWidget *>{own});

            EXPECT_EQ(actual->sizeHint(), expected->sizeHint());
            EXPECT_EQ(actual->minimumSizeHint(), expected->minimumSizeHint());
            EXPECT_EQ(actual->hasHeightForWidth(), expected->hasHeightForWidth());
            EXPECT_EQ(actual->heightForWidth(width), expected->heightForWidth(width));
            const QSize size(width, expected->heightForWidth(width) + extra);
            expected->resize(size);
            actual->resize(size);
            EXPECT_EQ(actual->grab().toImage(), expected->grab().toImage());
            EXPECT_EQ(own->geometry(), expected->findChildren<QWidget *>().back()->geometry());
          }
  ThemeContext::setTextScaler(1.0);
}

// A row laid out by hand draws its texts where its layout puts them, as the
// labels they stand for: a check's title on one line beside the box, an
// account's name over a summary, each cut where the row is narrower.
TEST(SettingsRow, TextsInARowsOwnLayoutDrawAsTheLabelsTheyStandFor) {
  ThemeContext::install();
  // A line in the body's style, or in the small grey of a summary.
  struct Line {
    QString text;
    bool summary = false;
  };
  struct Shape {
    const char *name;
    QMargins margins;
    int boxWidth;
    std::vector<Line> lines;
    SettingsRow::Fit fit;
  };
  const QString longName = QStringLiteral("a.person.with.a.long.address@example-workplace.com");
  const std::vector<Shape> shapes{
      {"check's title", {0, 0, 0, 0}, 22, {{QStringLiteral("Calendar")}}, SettingsRow::Fit::line},
      {"account alone", {10, 4, 0, 4}, 0, {{longName}}, SettingsRow::Fit::cut},
      {"account and summary",
       {10, 4, 0, 4},
       28,
       {{longName}, {QStringLiteral("Mentions, direct messages"), true}},
       SettingsRow::Fit::cut},
  };
  // The box beside the texts: a check before them, a button after.
  const auto box = [](int width) {
    auto *b = new QWidget;
    b->setFixedSize(width, width);
    b->setAutoFillBackground(true);
    QPalette pal = b->palette();
    pal.setColor(QPalette::Window, Qt::darkCyan);
    b->setPalette(pal);
    return b;
  };
  for (const double scale : {1.0, 1.25})
    for (const Shape &shape : shapes)
      for (const int width : {120, 260, 500}) {
        SCOPED_TRACE(
            QStringLiteral("%1, scale %2, width %3").arg(shape.name).arg(scale).arg(width).toStdString());
        ThemeContext::setTextScaler(scale);
        const bool before = shape.fit == SettingsRow::Fit::line;
        auto layOut = [&](QWidget *row, const std::function<void(QBoxLayout *, const Line &, int)> &add) {
          auto *h = new QHBoxLayout(row);
          h->setContentsMargins(shape.margins);
          if (before && shape.boxWidth)
            h->addWidget(box(shape.boxWidth));
          h->addSpacing(before ? 4 : 0);
          auto *texts = new QVBoxLayout;
          texts->setSpacing(2);
          for (std::size_t i = 0; i < shape.lines.size(); ++i)
            add(texts, shape.lines[i], int(i));
          h->addLayout(texts, 1);
          if (!before && shape.boxWidth)
            h->addWidget(box(shape.boxWidth), 0, Qt::AlignVCenter);
        };
        const auto styleOf = [](const Line &l) {
          return l.summary ? ThemeContext::bodySmall() : ThemeContext::bodyMedium();
        };
        const auto colorOf = [](const Line &l) {
          return l.summary ? ThemeContext::outlineVariant() : ThemeContext::onBackground();
        };
        QWidget expected;
        layOut(&expected, [&](QBoxLayout *texts, const Line &l, int) {
          QLabel *label = SettingsUi::label(l.text, styleOf(l), colorOf(l), &expected);
          if (shape.fit == SettingsRow::Fit::cut)
            label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
          texts->addWidget(label);
        });
        SettingsRow actual;
        layOut(&actual, [&](QBoxLayout *texts, const Line &l, int) {
          texts->addItem(actual.text(l.text, styleOf(l), colorOf(l), shape.fit));
        });
        EXPECT_EQ(SettingsUi::rowLabel(&actual), shape.lines.front().text);
        EXPECT_EQ(actual.accessibleName(), shape.lines.front().text);
        EXPECT_EQ(actual.accessibleDescription(), shape.lines.size() > 1 ? shape.lines[1].text : QString());
        EXPECT_FALSE(actual.setNote(QStringLiteral("Sign in"), ThemeContext::bodySmall(), Qt::gray))
            << "a note where the row's layout keeps no place for it";
        EXPECT_EQ(actual.sizeHint(), expected.sizeHint());
        EXPECT_EQ(actual.minimumSizeHint(), expected.minimumSizeHint());
        const QSize size(width, expected.sizeHint().height());
        expected.resize(size);
        actual.resize(size);
        EXPECT_EQ(actual.grab().toImage(), expected.grab().toImage());
      }
  ThemeContext::setTextScaler(1.0);
}

// The page's scroll bar takes its thin look from the app's sheet, and the
// grey boxes paint as the styled boxes they replaced.
TEST(SettingsPage, ThinScrollBarAndPaintedBoxes) {
  ThemeContext::install();
  SettingsPage page(QStringLiteral("Page"), SettingsPageContext{});
  for (int i = 0; i < 30; ++i)
    page.column()->addWidget(SettingsUi::label(QStringLiteral("Row %1").arg(i), ThemeContext::bodyMedium(),
                                               ThemeContext::onBackground()));
  page.resize(460, 300);
  page.show();
  for (int i = 0; i < 3; ++i)
    QCoreApplication::sendPostedEvents();
  QScrollBar *bar = page.ownScrollBar();
  ASSERT_TRUE(bar->isVisible());
  EXPECT_EQ(bar->width(), 6);

  // Side by side on one page, as the pages hold them.
  QWidget sheet;
  sheet.resize(300, 80);
  QWidget *box = SettingsUi::infoBox(QStringLiteral("Not signed in"), &sheet);
  auto *styled = new QWidget(&sheet);
  styled->setObjectName(QStringLiteral("infoBox"));
  styled->setAttribute(Qt::WA_StyledBackground, true);
  styled->setStyleSheet(QStringLiteral("#infoBox { background: %1; border-radius: 6px; }")
                            .arg(ThemeContext::outline().name(QColor::HexArgb)));
  box->setGeometry(0, 0, 300, 40);
  styled->setGeometry(0, 40, 300, 40);
  sheet.show();
  // The fill alone: the box's text is a label of its own.
  for (QWidget *child : box->findChildren<QWidget *>())
    child->hide();
  const QImage shot = sheet.grab().toImage();
  EXPECT_TRUE(shot.copy(0, 0, 300, 40) == shot.copy(0, 40, 300, 40));
}

} // namespace
} // namespace zarizo::test
