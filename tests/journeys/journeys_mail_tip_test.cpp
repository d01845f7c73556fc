// The card that first introduces making a task from a mail, as a person who
// has just connected Gmail meets it: over the thread they opened, in the
// light theme, where the thread is as white as the card.
#include "signed_in_world.h"

#include "components/controls/anchored_popup/context_menu.h"
#include "components/controls/button/zarizo_button.h"
#include "config/theme/theme_context.h"
#include "features/preference/presentation/feature_tutorial_widget.h"

#include <QLabel>

namespace zarizo::test {
namespace {

class MailTipJourney : public SignedInJourney {};

int tipChannelGap(const QColor &a, const QColor &b) {
  return std::max(
      {std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

TEST_F(MailTipJourney, TheCreateTaskCardStandsOutFromTheOpenedThread) {
  signInAndConnect({QStringLiteral("connect_gmail")});
  if (HasFatalFailure())
    return;
  ASSERT_FALSE(ThemeContext::isDarkMode()) << "the journey is about the light theme";
  openTab(TabType::mail);
  if (HasFatalFailure())
    return;
  QWidget *row = nullptr;
  ASSERT_TRUE(waitFor(
      [&] {
        const QList<QWidget *> rows =
            shown<QWidget>([](QWidget *w) { return w->objectName() == QLatin1String("mailRow"); });
        row = rows.isEmpty() ? nullptr : rows.first();
        return row != nullptr;
      },
      30000))
      << describe();
  click(row);
  FeatureTutorialWidget *card = nullptr;
  ASSERT_TRUE(waitFor(
      [&] {
        card = nullptr;
        for (FeatureTutorialWidget *c : window_->findChildren<FeatureTutorialWidget *>())
          if (seen(c))
            card = c;
        auto *menu = card ? qobject_cast<ContextMenu *>(OverlayRoute::of(card)) : nullptr;
        return menu && menu->opacity() >= 1;
      },
      10000))
      << describe();
  settle(300);
  screenshot(QStringLiteral("mail-create-task-tip"));
  const QImage shot = window_->grab().toImage();
  const double ratio = shot.devicePixelRatio();
  const QRect box(card->mapTo(window_.get(), QPoint()), card->size());
  const auto pixel = [&](int x, int y) { return shot.pixelColor(qRound(x * ratio), qRound(y * ratio)); };
  // What lies beside the card: the thread's own surface, a little way off.
  const QColor page = pixel(box.left() - 12, box.center().y());
  int edge = 0;
  for (int d = -3; d <= 1; ++d) {
    edge = std::max(edge, tipChannelGap(pixel(box.left() + d, box.center().y()), page));
    edge = std::max(edge, tipChannelGap(pixel(box.center().x(), box.bottom() - d), page));
  }
  EXPECT_GE(edge, 24) << "the card melts into the thread: " << page.name().toStdString();
  // Its words read on it, and its button answers it.
  QLabel *title = nullptr;
  for (QLabel *label : card->findChildren<QLabel *>())
    if (label->text() == QStringLiteral("Turn mails into tasks"))
      title = label;
  ASSERT_NE(title, nullptr);
  const QRect words(title->mapTo(window_.get(), QPoint()), title->size());
  const QColor surface = pixel(box.left() + 4, words.center().y());
  int ink = 0;
  for (int x = words.left(); x <= words.right(); ++x)
    for (int y = words.top(); y <= words.bottom(); ++y)
      ink = std::max(ink, tipChannelGap(pixel(x, y), surface));
  EXPECT_GE(ink, 128) << "the title does not read on its card";
  QWidget *gotIt = byText(QStringLiteral("Got it"));
  ASSERT_NE(gotIt, nullptr) << describe();
  click(gotIt);
  ASSERT_TRUE(waitFor([&] { return byText(QStringLiteral("Got it")) == nullptr; })) << describe();
}

} // namespace
} // namespace zarizo::test
