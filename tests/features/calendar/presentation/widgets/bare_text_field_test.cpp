#include "config/theme/theme_context.h"
#include "features/calendar/presentation/widgets/task_editor_controls.h"
#include "support/virtual_clock.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

using namespace zarizo;

namespace {

// The editors' bare text fields take their look from the application's
// sheet: on a coloured card, a field with text, one showing its hint and
// a disabled one draw as a field with a sheet of its own that clears the
// fill and the frame, pixel for pixel.
TEST(BareTextField, DrawsAsAFieldWithoutAFillOrAFrameOfItsOwn) {
  ThemeContext::install();
  struct Case {
    QString text;
    bool enabled;
  };
  for (const Case &c : {Case{QStringLiteral("Quarterly all hands"), true}, Case{QString(), true},
                        Case{QStringLiteral("Read only"), false}}) {
    SCOPED_TRACE(c.text.toStdString());
    QWidget card;
    card.setAutoFillBackground(true);
    QPalette pal = card.palette();
    pal.setColor(QPalette::Window, QColor(250, 230, 200));
    card.setPalette(pal);
    card.resize(300, 120);
    QPlainTextEdit *bare =
        textField(c.text, QStringLiteral("Event title"), ThemeContext::titleMedium(), true, &card);
    QPlainTextEdit *sheeted =
        textField(c.text, QStringLiteral("Event title"), ThemeContext::titleMedium(), true, &card);
    sheeted->setProperty("zarizoRole", QVariant());
    sheeted->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; border: none; }"));
    for (QPlainTextEdit *field : {bare, sheeted}) {
      field->setEnabled(c.enabled);
      // Neither takes the focus a shown window gives its first field: a
      // caret in one only would tell them apart.
      field->setFocusPolicy(Qt::NoFocus);
      field->setFixedSize(280, fieldHeight(field, 1));
    }
    bare->move(10, 5);
    sheeted->move(10, 60);
    card.show();
    test::drainEvents();
    const QImage shot = card.grab().toImage();
    const QRect a(bare->geometry()), b(sheeted->geometry());
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(shot.copy(a), shot.copy(b));
    // The card shows through: the field paints no fill of its own.
    EXPECT_EQ(shot.pixelColor(a.right() - 2, a.center().y()), QColor(250, 230, 200));
  }
}

} // namespace
