#include "components/controls/button/zarizo_button.h"
#include "components/controls/zoom/zoom_factor.h"
#include "features/mail/presentation/compose/mail_color_picker.h"
#include "features/mail/presentation/compose/mail_editor_toolbar.h"
#include "features/mail/presentation/compose/rich_mail_editor.h"
#include "support/event_wait.h"
#include "support/print_qstring.h"

#include <QJsonArray>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zarizo::test {
namespace {

// A toolbar over an editor without a page: every command it sends comes
// back as the "not ready" report naming its script.
class ToolbarTest : public ::testing::Test {
protected:
  ToolbarTest() {
    window_.resize(900, 600);
    QObject::connect(&controller_, &RichMailEditorController::errorReported, [this](const QString &message) {
      QString script = message.mid(int(qstrlen(RichMailEditorController::notReadyScript)));
      script.chop(1);
      sent_ << script;
    });
    toolbar_ = new MailEditorToolbar(&controller_, {}, &window_);
    toolbar_->setGeometry(0, 552, 900, 48);
    window_.show();
  }
  void tap(const char *name) {
    ZarizoButton *b = toolbar_->button(QString::fromLatin1(name));
    ASSERT_TRUE(b) << name;
    b->onTap();
  }

  QWidget window_;
  RichMailEditorController controller_;
  MailEditorToolbar *toolbar_ = nullptr;
  QStringList sent_;
};

TEST_F(ToolbarTest, AFreshToolbarIsAllOffAndTogglesFlipAtOnce) {
  for (const char *name : {"bold", "italic", "underline", "insertOrderedList", "insertUnorderedList"})
    EXPECT_FALSE(toolbar_->isChecked(QString::fromLatin1(name))) << name;
  EXPECT_EQ(toolbar_->alignmentShown(), QStringLiteral("justifyFull"));
  tap("bold");
  EXPECT_TRUE(toolbar_->isChecked(QStringLiteral("bold")));
  tap("bold");
  EXPECT_FALSE(toolbar_->isChecked(QStringLiteral("bold")));
  tap("indent");
  tap("insertOrderedList");
  EXPECT_TRUE(toolbar_->isChecked(QStringLiteral("insertOrderedList")));
  EXPECT_EQ(sent_, (QStringList{QStringLiteral("document.execCommand(\"bold\",false);"),
                                QStringLiteral("document.execCommand(\"bold\",false);"),
                                QStringLiteral("document.execCommand(\"indent\",false);"),
                                QStringLiteral("document.execCommand(\"insertOrderedList\",false);")}));
}

struct ReportCase {
  const char *name;
  QJsonObject report;
  std::array<bool, 3> font;
  std::array<bool, 2> lists;
  const char *alignment;
  std::optional<QColor> text, highlight;
};

class ToolbarReport : public ToolbarTest, public ::testing::WithParamInterface<ReportCase> {};

TEST_P(ToolbarReport, AppliesTheReport) {
  tap("bold"); // a flip the report replaces
  toolbar_->updateToolbar(GetParam().report);
  EXPECT_EQ(toolbar_->fontFlags(), GetParam().font);
  EXPECT_EQ(toolbar_->listFlags(), GetParam().lists);
  EXPECT_EQ(toolbar_->alignmentShown(), QString::fromLatin1(GetParam().alignment));
  EXPECT_EQ(toolbar_->currentTextColor(), GetParam().text);
  EXPECT_EQ(toolbar_->currentHighlightColor(), GetParam().highlight);
}

QJsonObject report(QJsonArray font, QJsonArray align, QJsonArray color = {}, QJsonArray paragraph = {}) {
  return {{QStringLiteral("font"), font},
          {QStringLiteral("align"), align},
          {QStringLiteral("color"), color},
          {QStringLiteral("paragraph"), paragraph}};
}

INSTANTIATE_TEST_SUITE_P(
    Reports, ToolbarReport,
    ::testing::Values(
        ReportCase{"centre",
                   report({false, false, false}, {false, true, false, false}),
                   {},
                   {},
                   "justifyCenter",
                   {},
                   {}},
        ReportCase{"right",
                   report({false, false, false}, {false, false, true, false}),
                   {},
                   {},
                   "justifyRight",
                   {},
                   {}},
        ReportCase{"boldWithNulls",
                   report({true, QJsonValue(), false}, {}),
                   {true, false, false},
                   {},
                   "justifyFull",
                   {},
                   {}},
        ReportCase{"redTextNoHighlight",
                   report({}, {}, {QStringLiteral("rgb(255, 0, 0)"), QString()}, {false, true}),
                   {},
                   {false, true},
                   "justifyFull",
                   QColor(255, 0, 0),
                   {}},
        ReportCase{"highlightAsTheBrowserGivesIt",
                   report({}, {}, {QStringLiteral("rgb(0, 0, 0)"), QStringLiteral("rgb(3, 169, 244)")}),
                   {},
                   {},
                   "justifyFull",
                   QColor(0, 0, 0),
                   QColor(0x03, 0xA9, 0xF4)},
        ReportCase{"transparentHighlightIsNone",
                   report({}, {}, {QStringLiteral("rgb(1, 2, 3)"), QStringLiteral("rgba(0, 0, 0, 0)")}),
                   {},
                   {},
                   "justifyFull",
                   QColor(1, 2, 3),
                   {}},
        ReportCase{"hexHighlight",
                   report({}, {}, {QString(), QStringLiteral("ffeb3b")}),
                   {},
                   {},
                   "justifyFull",
                   {},
                   QColor(0xFF, 0xEB, 0x3B)}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ToolbarTest, ColourPicksAndResetsSendTheirCommands) {
  toolbar_->updateToolbar(report({}, {}, {QStringLiteral("rgb(255, 0, 0)"), QString()}));
  toolbar_->setGeometry(480, 552, 420, 48); // the colour button near the right edge
  runFor(50);
  tap("colors");
  auto *picker = qobject_cast<MailColorPicker *>(toolbar_->menuPanel());
  ASSERT_TRUE(picker);
  EXPECT_LE(picker->mapToGlobal(QPoint(picker->width(), 0)).x(),
            window_.mapToGlobal(QPoint(window_.width() - zoomedPx(16), 0)).x())
      << "the wide panel is seen whole";
  EXPECT_EQ(picker->markedColor(QStringLiteral("text")), std::nullopt) << "pure red is in no palette";
  picker->swatchButton(QStringLiteral("text"), QColor(0xF4, 0x43, 0x36))->onTap();
  picker->swatchButton(QStringLiteral("background"), QColor(0xFF, 0xEB, 0x3B))->onTap();
  picker->findChild<QWidget *>(QStringLiteral("textSection"))
      ->findChild<ZarizoButton *>(QStringLiteral("resetToDefault"))
      ->onTap();
  EXPECT_TRUE(toolbar_->isMenuShown()) << "the panel stays open after picks";
  EXPECT_EQ(picker->markedColor(QStringLiteral("text")), std::nullopt);
  EXPECT_EQ(picker->markedColor(QStringLiteral("background")), QColor(0xFF, 0xEB, 0x3B));
  EXPECT_EQ(sent_, (QStringList{QStringLiteral("document.execCommand(\"foreColor\",false,\"F44336\");"),
                                QStringLiteral("document.execCommand(\"hiliteColor\",false,\"FFEB3B\");"),
                                QStringLiteral("document.execCommand(\"removeFormat\",false,\"foreColor\");"),
                                QStringLiteral("document.execCommand(\"foreColor\",false,\"initial\");")}));
  EXPECT_EQ(toolbar_->currentTextColor(), std::nullopt);
  EXPECT_EQ(toolbar_->currentHighlightColor(), QColor(0xFF, 0xEB, 0x3B));
  toolbar_->hideMenu();
  EXPECT_FALSE(toolbar_->isMenuShown());
}

TEST_F(ToolbarTest, MenusOpenOneAtATimeAndRunTheirEntries) {
  tap("fontSize");
  QPointer<QWidget> sizes = toolbar_->menuPanel();
  ASSERT_TRUE(sizes);
  EXPECT_EQ(sizes->height(), zoomedPx(178));
  const QPoint anchor = toolbar_->button(QStringLiteral("fontSize"))->mapToGlobal(QPoint(0, 0));
  EXPECT_EQ(sizes->mapToGlobal(QPoint(0, sizes->height())).y(), anchor.y() - 4 - 6)
      << "the menu opens above its button";
  tap("alignment");
  EXPECT_TRUE(waitUntil([&] { return sizes.isNull() || !sizes->isVisible(); }));
  QWidget *align = toolbar_->menuPanel();
  ASSERT_TRUE(align);
  EXPECT_EQ(align->height(), zoomedPx(156));
  align->findChild<ZarizoButton *>(QStringLiteral("menuItemCenter"))->onTap();
  EXPECT_FALSE(toolbar_->isMenuShown()) << "an entry closes its menu";
  EXPECT_EQ(toolbar_->alignmentShown(), QStringLiteral("justifyCenter"));
  EXPECT_EQ(sent_, QStringList{QStringLiteral("document.execCommand(\"justifyCenter\",false);")});
  QStringList scripts;
  const QList<MenuItem> items = RichMailToolbar::fontSizeItems([&](const QString &s) { scripts << s; });
  QStringList titles;
  for (const MenuItem &item : items) {
    titles << item.title;
    item.onTap();
  }
  EXPECT_EQ(titles, (QStringList{QStringLiteral("Small"), QStringLiteral("Normal"), QStringLiteral("Large"),
                                 QStringLiteral("Huge")}));
  EXPECT_EQ(scripts.last(), QStringLiteral("$('#summernote-2').summernote('fontSize', 32);"));
  EXPECT_EQ(scripts.first(), QStringLiteral("$('#summernote-2').summernote('fontSize', 10);"));
}

TEST_F(ToolbarTest, TheSignatureMenuListsNoneThenEachSignature) {
  QList<int> picked;
  toolbar_->onSignaturePicked = [&](int n) { picked << n; };
  toolbar_->setSignatures({});
  tap("signature");
  ASSERT_TRUE(toolbar_->menuPanel());
  EXPECT_EQ(toolbar_->menuPanel()->height(), zoomedPx(48));
  toolbar_->menuPanel()->findChild<ZarizoButton *>(QStringLiteral("menuItemNone"))->onTap();
  toolbar_->setSignatures({{0, QStringLiteral("<b>A</b>")}, {1, QStringLiteral("B")}});
  tap("signature");
  QStringList titles;
  for (ZarizoButton *row : toolbar_->menuPanel()->findChildren<ZarizoButton *>())
    titles << row->objectName();
  EXPECT_EQ(titles, (QStringList{QStringLiteral("menuItemNone"), QStringLiteral("menuItemSignature 1"),
                                 QStringLiteral("menuItemSignature 2")}));
  toolbar_->menuPanel()->findChild<ZarizoButton *>(QStringLiteral("menuItemSignature 2"))->onTap();
  EXPECT_EQ(picked, (QList<int>{-1, 1}));
}

TEST_F(ToolbarTest, APickedPictureGoesInAsADataImageOfItsOwnType) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("a\"b<c>.jpg"));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QByteArray::fromHex("89504E470D0A1A0A0000000D49484452")); // a PNG, whatever its name says
  f.close();
  RichMailToolbar::Pickers saved = RichMailToolbar::pickers();
  RichMailToolbar::pickers().image = [path](QWidget *) { return path; };
  tap("insertImage");
  RichMailToolbar::pickers() = saved;
  ASSERT_TRUE(waitUntil([&] { return !sent_.isEmpty(); }));
  EXPECT_TRUE(sent_.first().contains(QStringLiteral("data:image/png;base64,iVBORw0KGgo")))
      << sent_.first().toStdString();
  EXPECT_TRUE(sent_.first().contains(QStringLiteral("a&quot;b&lt;c&gt;.jpg"))) << sent_.first().toStdString();
}

TEST(ToolbarMenuPlacement, AMenuStaysInsideTheWindow) {
  struct Case {
    double x, expected;
  };
  for (const Case c : {Case{-5, 16}, Case{100, 100}, Case{700, 700}, Case{701, 684}, Case{880, 684}})
    EXPECT_EQ(RichMailToolbar::menuLeft(c.x, 200, 900), c.expected) << c.x;
}

struct MarkCase {
  const char *name;
  MailColorPickerType type;
  std::optional<QColor> text, background;
  const char *palette;
  std::optional<QColor> marked;
  bool darkMark;
};

class ColourMarks : public ::testing::TestWithParam<MarkCase> {};

TEST_P(ColourMarks, MarkTheSwatchOfTheColourWithAContrastingCheck) {
  MailColorPicker::Options o;
  o.type = GetParam().type;
  o.initialTextColor = GetParam().text;
  o.initialBackgroundColor = GetParam().background;
  o.anchor = QPoint(10, 400);
  MailColorPicker picker(o);
  EXPECT_EQ(picker.markedColor(QString::fromLatin1(GetParam().palette)), GetParam().marked);
  if (GetParam().marked)
    for (const MailColorPicker::Swatch &s : MailColorPicker::swatches())
      if (s.color == *GetParam().marked) {
        EXPECT_EQ(s.darkMark, GetParam().darkMark);
      }
}

INSTANTIATE_TEST_SUITE_P(
    Marks, ColourMarks,
    ::testing::Values(
        MarkCase{
            "whiteText", MailColorPickerType::both, QColor(Qt::white), {}, "text", QColor(Qt::white), true},
        MarkCase{"grey700Text",
                 MailColorPickerType::text,
                 QColor(0x61, 0x61, 0x61),
                 {},
                 "text",
                 QColor(0x61, 0x61, 0x61),
                 false},
        MarkCase{"lightBlue50",
                 MailColorPickerType::background,
                 {},
                 QColor(0xE1, 0xF5, 0xFE),
                 "background",
                 QColor(0xE1, 0xF5, 0xFE),
                 true},
        MarkCase{"lightBlue200",
                 MailColorPickerType::both,
                 {},
                 QColor(0x81, 0xD4, 0xFA),
                 "background",
                 QColor(0x81, 0xD4, 0xFA),
                 false},
        MarkCase{"red500",
                 MailColorPickerType::both,
                 QColor(0xF4, 0x43, 0x36),
                 {},
                 "text",
                 QColor(0xF4, 0x43, 0x36),
                 false},
        MarkCase{
            "notInThePalette", MailColorPickerType::both, QColor(0x12, 0x34, 0x56), {}, "text", {}, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ColourPicker, PanelSizesAndPlace) {
  struct Case {
    MailColorPickerType type;
    int width;
    bool text, background;
  };
  for (const Case c :
       {Case{MailColorPickerType::both, 536, true, true}, Case{MailColorPickerType::text, 272, true, false},
        Case{MailColorPickerType::background, 272, false, true}}) {
    MailColorPicker::Options o;
    o.type = c.type;
    o.anchor = QPoint(30, 400);
    MailColorPicker picker(o);
    EXPECT_EQ(picker.panelRect(), QRect(30, 40, 536 == c.width ? 536 : 272, 358));
    EXPECT_EQ(picker.findChild<QWidget *>(QStringLiteral("textSection")) != nullptr, c.text);
    EXPECT_EQ(picker.findChild<QWidget *>(QStringLiteral("backgroundSection")) != nullptr, c.background);
  }
  EXPECT_EQ(MailColorPicker::swatches().size(), 11u + 11u + 99u);
}

} // namespace
} // namespace zarizo::test
