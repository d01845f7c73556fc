#include "platform/fonts/emoji_presentation.h"

#include "support/emoji_faces.h"
#include "support/print_qstring.h"

#include <QFontDatabase>
#include <QTextCursor>

#include <gtest/gtest.h>

using namespace zarizo;
using zarizo::test::emojiSequencesIn;
using zarizo::test::facesOf;

namespace {

QFont editorFont(bool bold) {
  QFont font;
  font.setPixelSize(14);
  font.setBold(bold);
  return font;
}

// Texts the app shows with the selector (the onboarding tasks, the inbox's
// day parts), keycaps and joined sequences, several on a line and across
// lines, beside plain text and a text presentation selector.
const char *const kSelectorTexts[] = {
    "4. Open Quick View \U0001F441\uFE0F",
    "3. Create a Task from the Inbox \u2709\uFE0F\u27A1\uFE0F\u2705",
    "2. Explore the Tabs \U0001F5C2\uFE0F",
    "\u2600\uFE0F Morning",
    "first line\n\u2600\uFE0F second \u2709\uFE0F line",
    "Step 1\uFE0F\u20E3 then \u26A1\uFE0E in text",
    "\U0001F3F3\uFE0F\u200D\U0001F308 flag",
};

} // namespace

TEST(EmojiPresentation, SequencesAreLaidOutInTheColourFaceAsTheDocumentChanges) {
  const QString colour = EmojiPresentation::colourFamily();
  if (colour.isEmpty())
    GTEST_SKIP() << "no colour emoji face installed";
  for (bool bold : {false, true})
    for (const char *raw : kSelectorTexts) {
      const QString text = QString::fromUtf8(raw);
      SCOPED_TRACE(text.toStdString());
      // Set before attaching, and typed in after: both take the face.
      for (bool typed : {false, true}) {
        QTextDocument document;
        document.setDefaultFont(editorFont(bold));
        if (!typed)
          document.setPlainText(text);
        EmojiPresentation::attach(&document);
        if (typed) {
          QTextCursor cursor(&document);
          for (const QChar c : text)
            cursor.insertText(QString(c));
        }
        const QString laidOut = document.toPlainText();
        for (const auto &[from, length] : emojiSequencesIn(laidOut)) {
          SCOPED_TRACE(laidOut.mid(from, length).toStdString() + (typed ? " typed" : " set"));
          EXPECT_EQ(facesOf(document, from, length), QStringList{colour});
        }
        // The document itself keeps no trace of the face: nothing to
        // undo, nothing in what is saved from it.
        EXPECT_FALSE(document.toHtml().contains(colour));
      }
    }
}

TEST(EmojiPresentation, TextWithoutTheSelectorKeepsItsFont) {
  if (EmojiPresentation::colourFamily().isEmpty())
    GTEST_SKIP() << "no colour emoji face installed";
  const char *const texts[] = {"Call the bank", "\u2600 a sun in text, \u2709 a letter",
                               "\u26A1\uFE0E in text", "\uFE0F alone"};
  for (const char *raw : texts) {
    const QString text = QString::fromUtf8(raw);
    SCOPED_TRACE(text.toStdString());
    QTextDocument plain;
    plain.setDefaultFont(editorFont(false));
    plain.setPlainText(text);
    QTextDocument attached;
    attached.setDefaultFont(editorFont(false));
    attached.setPlainText(text);
    EmojiPresentation::attach(&attached);
    attached.documentLayout()->documentSize();
    EXPECT_TRUE(attached.begin().layout()->formats().isEmpty());
    EXPECT_EQ(facesOf(attached, 0, int(text.size())), facesOf(plain, 0, int(text.size())));
  }
}
