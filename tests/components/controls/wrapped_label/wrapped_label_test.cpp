#include "components/controls/wrapped_label/wrapped_label.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace zarizo;

namespace {

const QString kText = QStringLiteral("Include the conference link in every event made from the home tab");

// A plain QLabel and a WrappedLabel given the same text and settings.
struct Pair {
  QLabel plain{kText};
  WrappedLabel kept{kText};
  Pair() {
    for (QLabel *l : {&plain, static_cast<QLabel *>(&kept)})
      l->setWordWrap(true);
  }
  void apply(const std::function<void(QLabel &)> &change) {
    change(plain);
    change(kept);
  }
};

// Whatever changed since a width was measured, the height and the size
// hints are the ones a QLabel gives now; a second label of the same text and
// settings, measured from what the first kept, gives them too.
TEST(WrappedLabel, MeasuresAsQLabelAfterEveryChange) {
  const std::vector<std::pair<const char *, std::function<void(QLabel &)>>> changes{
      {"nothing", [](QLabel &) {}},
      {"longer text", [](QLabel &l) { l.setText(kText + QStringLiteral(" and in every one made later")); }},
      {"bigger font",
       [](QLabel &l) {
         QFont f = l.font();
         f.setPixelSize(30);
         l.setFont(f);
       }},
      {"margin", [](QLabel &l) { l.setMargin(9); }},
      {"indent", [](QLabel &l) { l.setIndent(40); }},
      {"contents margins", [](QLabel &l) { l.setContentsMargins(5, 7, 30, 11); }},
      {"no wrapping", [](QLabel &l) { l.setWordWrap(false); }},
      {"minimum width", [](QLabel &l) { l.setMinimumWidth(260); }},
      {"maximum width", [](QLabel &l) { l.setMaximumWidth(90); }},
      {"selectable", [](QLabel &l) { l.setTextInteractionFlags(Qt::TextSelectableByMouse); }},
      {"frame", [](QLabel &l) { l.setFrameShape(QFrame::Box); }},
      {"rich text",
       [](QLabel &l) {
         l.setTextFormat(Qt::RichText);
         l.setText(
             QStringLiteral("<b>Bold</b> words, then a <a href=\"x\">link</a> in a longer line of text"));
       }},
  };
  const std::vector<int> widths{40, 120, 300, 120, 2000};
  for (const auto &[name, change] : changes) {
    Pair pair;
    // Measured before the change, so a kept size would be stale.
    for (int w : widths)
      pair.kept.heightForWidth(w);
    (void)pair.kept.sizeHint();
    pair.apply(change);
    WrappedLabel twin(kText);
    twin.setWordWrap(true);
    change(twin);
    for (int w : widths) {
      EXPECT_EQ(pair.kept.heightForWidth(w), pair.plain.heightForWidth(w)) << name << " at " << w;
      // Asked again: the same answer.
      EXPECT_EQ(pair.kept.heightForWidth(w), pair.plain.heightForWidth(w)) << name << " again at " << w;
      EXPECT_EQ(twin.heightForWidth(w), pair.plain.heightForWidth(w)) << name << " twin at " << w;
    }
    for (const QLabel *label :
         {static_cast<const QLabel *>(&pair.kept), static_cast<const QLabel *>(&twin)}) {
      EXPECT_EQ(label->sizeHint(), pair.plain.sizeHint()) << name;
      EXPECT_EQ(label->minimumSizeHint(), pair.plain.minimumSizeHint()) << name;
    }
  }
}

// It draws what a QLabel of the same text, settings and size draws, pixel
// for pixel: from lines laid out anew, from the lines another label of the
// same text kept, and by QLabel's own drawing for what it does not keep.
TEST(WrappedLabel, DrawsAsQLabel) {
  const QString longer = kText + QStringLiteral(" and in every one made later from the calendar tab");
  struct Case {
    const char *name;
    QString text;
    QSize size;
    std::function<void(QLabel &)> change;
  };
  const auto wrap = [](QLabel &l) { l.setWordWrap(true); };
  // A picture in a rich text, from a file.
  QTemporaryDir pictures;
  const QString picture = pictures.filePath(QStringLiteral("mark.png"));
  {
    QImage mark(12, 12, QImage::Format_ARGB32);
    mark.fill(QColor(0x22, 0xaa, 0x44));
    mark.save(picture);
  }
  const std::vector<Case> cases{
      {"one line", QStringLiteral("Default task color"), {200, 24}, [](QLabel &) {}},
      {"wrapped narrow", longer, {120, 160}, wrap},
      {"wrapped wide", longer, {300, 80}, wrap},
      {"wrapped too short: clipped", longer, {120, 30}, wrap},
      {"not wrapped, wider than its box", longer, {150, 24}, [](QLabel &) {}},
      {"new lines", QStringLiteral("First line\nSecond line\r\nThird"), {200, 70}, [](QLabel &) {}},
      {"ampersand and trailing spaces", QStringLiteral("Calendar & Mail   "), {200, 24}, [](QLabel &) {}},
      {"top",
       kText,
       {240, 90},
       [](QLabel &l) {
         l.setWordWrap(true);
         l.setAlignment(Qt::AlignLeft | Qt::AlignTop);
       }},
      {"bottom",
       kText,
       {240, 90},
       [](QLabel &l) {
         l.setWordWrap(true);
         l.setAlignment(Qt::AlignLeft | Qt::AlignBottom);
       }},
      {"margins",
       kText,
       {240, 90},
       [](QLabel &l) {
         l.setWordWrap(true);
         l.setMargin(3);
         l.setContentsMargins(9, 4, 20, 2);
       }},
      {"bold, bigger, coloured",
       kText,
       {260, 90},
       [](QLabel &l) {
         l.setWordWrap(true);
         QFont f = l.font();
         f.setPixelSize(17);
         f.setWeight(QFont::Bold);
         l.setFont(f);
         QPalette pal = l.palette();
         pal.setColor(QPalette::WindowText, QColor(0x33, 0x99, 0xcc));
         l.setPalette(pal);
       }},
      {"disabled",
       kText,
       {240, 90},
       [](QLabel &l) {
         l.setWordWrap(true);
         l.setEnabled(false);
       }},
      {"empty", QString(), {100, 24}, [](QLabel &) {}},
      // Drawn by QLabel itself.
      {"right aligned",
       kText,
       {240, 90},
       [](QLabel &l) {
         l.setWordWrap(true);
         l.setAlignment(Qt::AlignRight | Qt::AlignVCenter);
       }},
      {"centred", kText, {240, 90}, [](QLabel &l) { l.setAlignment(Qt::AlignCenter); }},
      {"tabs", QStringLiteral("Name\tValue"), {200, 24}, [](QLabel &) {}},
      {"selectable",
       kText,
       {240, 90},
       [](QLabel &l) {
         l.setWordWrap(true);
         l.setTextInteractionFlags(Qt::TextSelectableByMouse);
       }},
      {"rich text", QStringLiteral("<b>Bold</b> words and a <i>slanted</i> one"), {240, 40}, [](QLabel &) {}},
      // Drawn from the document kept by the first label of the text.
      {"rich text with a link, wrapped",
       QStringLiteral("To change them, open the settings of <a href=\"x\" style=\"color:#3399cc\">your "
                      "calendar</a> as you would there"),
       {160, 90},
       [](QLabel &l) {
         l.setTextFormat(Qt::RichText);
         l.setWordWrap(true);
         l.setTextInteractionFlags(Qt::LinksAccessibleByMouse);
       }},
      {"rich text at the top, in margins, coloured",
       QStringLiteral("<b>Bold</b> words and a <i>slanted</i> one that goes on past the box"),
       {200, 100},
       [](QLabel &l) {
         l.setTextFormat(Qt::RichText);
         l.setWordWrap(true);
         l.setAlignment(Qt::AlignLeft | Qt::AlignTop);
         l.setMargin(2);
         l.setContentsMargins(6, 3, 10, 1);
         QPalette pal = l.palette();
         pal.setColor(QPalette::WindowText, QColor(0x99, 0x33, 0x66));
         l.setPalette(pal);
       }},
      {"plain text selectable with the pointer",
       kText,
       {200, 90},
       [](QLabel &l) {
         l.setTextFormat(Qt::PlainText);
         l.setWordWrap(true);
         l.setTextInteractionFlags(Qt::TextSelectableByMouse);
       }},
      {"plain text with a part selected",
       kText,
       {200, 90},
       [](QLabel &l) {
         l.setTextFormat(Qt::PlainText);
         l.setWordWrap(true);
         l.setTextInteractionFlags(Qt::TextSelectableByMouse);
         l.setSelection(8, 14);
       }},
      {"rich text with a picture",
       QStringLiteral("A mark <img src=\"%1\"> in the line").arg(QUrl::fromLocalFile(picture).toString()),
       {200, 30},
       [](QLabel &l) { l.setTextFormat(Qt::RichText); }},
      {"rich text, disabled",
       QStringLiteral("<b>Bold</b> words"),
       {200, 30},
       [](QLabel &l) {
         l.setTextFormat(Qt::RichText);
         l.setEnabled(false);
       }},
      {"right to left",
       QStringLiteral("\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd"),
       {200, 24},
       [](QLabel &) {}},
      {"underlined",
       kText,
       {240, 90},
       [](QLabel &l) {
         l.setWordWrap(true);
         QFont f = l.font();
         f.setUnderline(true);
         l.setFont(f);
       }},
  };
  // Under the application's style alone, and under a style sheet that
  // styles no label.
  for (const QString &sheet : {QString(), QStringLiteral("QPushButton { color: red; }")})
    for (const Case &c : cases) {
      qApp->setStyleSheet(sheet);
      QLabel plain(c.text);
      WrappedLabel kept(c.text);
      WrappedLabel twin(c.text);
      for (QLabel *l : {&plain, static_cast<QLabel *>(&kept), static_cast<QLabel *>(&twin)}) {
        c.change(*l);
        l->resize(c.size);
      }
      const QImage expected = plain.grab().toImage();
      if (qEnvironmentVariableIsSet("WL_DUMP")) {
        expected.save(
            QStringLiteral("/tmp/s79c/wl_plain_%1.png").arg(QString::fromLatin1(c.name).replace(u' ', u'_')));
        kept.grab().toImage().save(
            QStringLiteral("/tmp/s79c/wl_kept_%1.png").arg(QString::fromLatin1(c.name).replace(u' ', u'_')));
      }
      EXPECT_EQ(kept.grab().toImage(), expected) << c.name;
      // Again from the lines kept, by this label and by another one.
      EXPECT_EQ(kept.grab().toImage(), expected) << c.name << " again";
      EXPECT_EQ(twin.grab().toImage(), expected) << c.name << " twin";
    }
  qApp->setStyleSheet(QString());
}

// A rich text drawn from the document another label kept: its link answers
// the pointer where it is drawn, with the hand over it.
TEST(WrappedLabel, KeptRichTextLinkAnswersWhereDrawn) {
  const QString text = QStringLiteral("To change them, open <a href=\"gcal\" style=\"color:#ff0000\">the "
                                      "calendar settings</a> as you would there");
  WrappedLabel first(text);
  WrappedLabel twin(text);
  for (QLabel *l : {static_cast<QLabel *>(&first), static_cast<QLabel *>(&twin)}) {
    l->setTextFormat(Qt::RichText);
    l->setWordWrap(true);
    l->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    l->resize(130, 80);
  }
  const QImage expected = first.grab().toImage();
  twin.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&twin));
  const QImage drawn = twin.grab().toImage();
  ASSERT_EQ(drawn, expected);
  // A pixel of the link's text, on its second line.
  std::optional<QPoint> onLink;
  for (int y = drawn.height() / 3; y < drawn.height() && !onLink; ++y)
    for (int x = 0; x < drawn.width() && !onLink; ++x)
      if (const QColor c = drawn.pixelColor(x, y); c.red() > 200 && c.green() < 60 && c.blue() < 60)
        onLink = QPoint(x, y) / drawn.devicePixelRatio();
  ASSERT_TRUE(onLink);
  QSignalSpy activated(&twin, &QLabel::linkActivated);
  QTest::mouseMove(&twin, *onLink);
  EXPECT_TRUE(QTest::qWaitFor([&] { return twin.cursor().shape() == Qt::PointingHandCursor; }));
  QTest::mouseClick(&twin, Qt::LeftButton, {}, *onLink);
  ASSERT_EQ(activated.count(), 1);
  EXPECT_EQ(activated.at(0).at(0).toString(), QStringLiteral("gcal"));
}

// A selectable label drawn from the document another label kept shows a
// selection made afterwards as a QLabel does, and no longer once it is gone.
TEST(WrappedLabel, KeptSelectableTextShowsALaterSelection) {
  QLabel plain(kText);
  WrappedLabel first(kText);
  WrappedLabel twin(kText);
  for (QLabel *l : {&plain, static_cast<QLabel *>(&first), static_cast<QLabel *>(&twin)}) {
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    l->resize(200, 90);
  }
  const QImage unselected = plain.grab().toImage();
  ASSERT_EQ(first.grab().toImage(), unselected);
  ASSERT_EQ(twin.grab().toImage(), unselected);
  plain.setSelection(5, 12);
  twin.setSelection(5, 12);
  const QImage selected = plain.grab().toImage();
  ASSERT_NE(selected, unselected);
  EXPECT_EQ(twin.grab().toImage(), selected);
  twin.setSelection(0, 0);
  EXPECT_EQ(twin.grab().toImage(), unselected);
}

// It is a QLabel to lookups and style sheets: no class of its own.
TEST(WrappedLabel, IsAQLabelByName) {
  WrappedLabel label(kText);
  EXPECT_STREQ(label.metaObject()->className(), "QLabel");
  EXPECT_TRUE(qobject_cast<QLabel *>(&label));
}

} // namespace
