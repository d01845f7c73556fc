#include "features/task/presentation/widgets/task_color_picker_widget.h"

#include "components/controls/button/zarizo_button.h"
#include "config/theme/theme_context.h"
#include "features/common/task_domain/task_types.h"

#include <gtest/gtest.h>

namespace zarizo {
namespace {

TEST(TaskColorPicker, MarksThePaletteColourByItsHexAndReportsTaps) {
  ThemeContext::install();
  struct Case {
    QColor selected;
    int marked;
  };
  QColor halfGreen = QColor::fromRgba(Constants::taskColors()[5]);
  halfGreen.setAlpha(128);
  const Case cases[] = {
      {QColor::fromRgba(Constants::taskColors()[0]), 0}, {halfGreen, 5}, {QColor(1, 2, 3), -1}};
  for (const Case &c : cases) {
    std::vector<QColor> reported;
    TaskColorPickerWidget picker(c.selected, [&](const QColor &color) { reported.push_back(color); });
    ASSERT_EQ(picker.swatches().size(), 12u);
    EXPECT_EQ(picker.markedIndex(), c.marked);
    for (int i = 0; i < 12; ++i)
      EXPECT_EQ(picker.swatches()[i]->isSelected(), i == c.marked);
    picker.choose(11);
    if (c.marked >= 0)
      picker.choose(c.marked);
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(reported[0], QColor::fromRgba(Constants::taskColors()[11]));
    if (c.marked >= 0) {
      EXPECT_EQ(reported.back(), QColor::fromRgba(Constants::taskColors()[c.marked]));
    }
  }
}

} // namespace
} // namespace zarizo
