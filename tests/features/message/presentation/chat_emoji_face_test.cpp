// Emoji written with the emoji variation selector, typed into the message
// field and in sent messages, draw from the colour emoji face.
#include "features/message/presentation/message_body.h"
#include "features/message/presentation/message_input_field.h"

#include "platform/fonts/emoji_presentation.h"
#include "support/emoji_faces.h"
#include "support/emoji_typing.h"
#include "support/print_qstring.h"

#include <QTest>

#include <gtest/gtest.h>

namespace zarizo {
namespace {

const char *const kChatEmojiTexts[] = {
    "Open Quick View \U0001F441\uFE0F",
    "Mail \u2709\uFE0F\u27A1\uFE0F task",
    "\u2600\uFE0F Morning, **bold** \U0001F5C2\uFE0F",
};

TEST(ChatEmojiFace, TypedAndSentSequencesTakeTheColourFace) {
  const QString colour = EmojiPresentation::colourFamily();
  if (colour.isEmpty())
    GTEST_SKIP() << "no colour emoji face installed";
  for (const char *raw : kChatEmojiTexts) {
    const QString text = QString::fromUtf8(raw);
    SCOPED_TRACE(text.toStdString());
    MessageInputField field;
    field.resize(500, 80);
    field.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&field));
    field.setFocus();
    test::typeCodePoints(&field, text);
    const QString typed = field.document()->toPlainText();
    ASSERT_FALSE(test::emojiSequencesIn(typed).isEmpty()) << typed.toStdString();
    for (const auto &[from, length] : test::emojiSequencesIn(typed)) {
      SCOPED_TRACE("typed " + typed.mid(from, length).toStdString());
      EXPECT_EQ(test::facesOf(*field.document(), from, length), QStringList{colour});
    }

    MessageBody body;
    body.setHtml(QStringLiteral("<p>%1</p>").arg(text.toHtmlEscaped()));
    body.setWidth(400);
    const QString sent = body.document()->toPlainText();
    ASSERT_FALSE(test::emojiSequencesIn(sent).isEmpty()) << sent.toStdString();
    for (const auto &[from, length] : test::emojiSequencesIn(sent)) {
      SCOPED_TRACE("sent " + sent.mid(from, length).toStdString());
      EXPECT_EQ(test::facesOf(*body.document(), from, length), QStringList{colour});
    }
  }
}

} // namespace
} // namespace zarizo
