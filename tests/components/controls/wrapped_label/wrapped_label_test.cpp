#include "components/controls/wrapped_label/wrapped_label.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <functional>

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

// It is a QLabel to lookups and style sheets: no class of its own.
TEST(WrappedLabel, IsAQLabelByName) {
  WrappedLabel label(kText);
  EXPECT_STREQ(label.metaObject()->className(), "QLabel");
  EXPECT_TRUE(qobject_cast<QLabel *>(&label));
}

} // namespace
