/*
 * Exercises the rules behind composing a mail by calling free functions with plain values and
 * comparing what they return; no window or web page is involved. Edited-body detection and tab
 * order run from tables of cases, while suggestions, signatures, pictures, sender choice, panel
 * size and banner title get a test each or two. The tests share no state and need no order, since
 * each builds its own inputs. The picture test is the one that chains two rules: the HTML from
 * composeInitialHtml is extended and handed to convertBodyImages, so both must agree on how a
 * picture is written.
 */
#include "features/auth/domain/mail_signature_entity.h"
#include "features/mail/presentation/compose/mail_compose_rules.h"
#include "features/preference/domain/o_auth_entity.h"
#include "support/print_qstring.h"

#include <QSize>

#include <gtest/gtest.h>

namespace zarizo::test {
namespace {

// One row of the body comparison. The name does double duty as the failure message and as the
// suffix of the generated test name, so it must be unique and hold only letters, digits and
// underscores, as GoogleTest requires.
struct EditedCase {
  const char *name;
  // Empty when the editor has reported no body at all, which is a different input from a reported
  // body of blanks; both count as unchanged.
  std::optional<QString> reported;
  QString initial;
  bool differs;
};

class BodyDiffers : public ::testing::TestWithParam<EditedCase> {};

TEST_P(BodyDiffers, OnlyARealChangeOfTheBodyCounts) {
  const EditedCase &c = GetParam();
  EXPECT_EQ(bodyDiffers(c.reported, c.initial), c.differs) << c.name;
}

// Blanks are ignored wherever they stand: "<p>a b</p>" and "<p>\n ab</p>" both reduce to
// "<p>ab</p>" and count as equal. A report that is missing or all blanks never counts as an edit,
// yet "<p><br></p>" does, because its tags remain. Among the long rows, long_typed_far_in has 700
// + 1 + 300 = 1001 characters on both sides, so comparing lengths can't tell them apart; the only
// difference is at index 700. In long_blanks_apart the two texts run two characters out of step
// after index 600.
INSTANTIATE_TEST_SUITE_P(
    Cases, BodyDiffers,
    ::testing::Values(
        EditedCase{"no_report", std::nullopt, "<p>a</p>", false},
        EditedCase{"blank_report", QStringLiteral(" \n\t"), "<p>a</p>", false},
        EditedCase{"same_but_blanks", QStringLiteral("<p>a</p>\n"), "<p>a</p>", false},
        EditedCase{"typed", QStringLiteral("<p>ab</p>"), "<p>a</p>", true},
        EditedCase{"typed_into_empty", QStringLiteral("hi"), "", true},
        EditedCase{"blanks_inside", QStringLiteral("<p>a b</p>"), "<p>\n ab</p>", false},
        EditedCase{"cut_short", QStringLiteral("<p>a</p>"), "<p>a</p><p>b</p>", true},
        EditedCase{"grown", QStringLiteral("<p>a</p><p>b</p> "), "<p>a</p>", true},
        EditedCase{"emptied_for_an_initial_text", QStringLiteral("<p><br></p>"), "<p>a</p>", true},
        // Long bodies, alike for more than a block and then apart or
        // apart only in blanks.
        EditedCase{"long_same", QString(1000, QLatin1Char('a')) + QStringLiteral("<p>z</p>"),
                   QString(1000, QLatin1Char('a')) + QStringLiteral("<p>z</p>"), false},
        EditedCase{"long_blanks_apart",
                   QString(600, QLatin1Char('a')) + QStringLiteral(" \n") + QString(600, QLatin1Char('b')),
                   QString(600, QLatin1Char('a')) + QString(600, QLatin1Char('b')) + QStringLiteral("\n"),
                   false},
        EditedCase{"long_typed_far_in",
                   QString(700, QLatin1Char('a')) + QStringLiteral("x") + QString(300, QLatin1Char('a')),
                   QString(1001, QLatin1Char('a')), true},
        EditedCase{"long_cut_short", QString(999, QLatin1Char('a')), QString(1000, QLatin1Char('a')), true}),
    [](const auto &info) { return std::string(info.param.name); });

// Seven contacts match and the default limit keeps five. The contact matching at position 3 comes
// first in the input but is missing from the result, so ranking has to happen before the cut. Six
// matches tie at 0 and stay in input order, which leaves ann5 out.
TEST(ComposeSuggestions, RankByTheEarliestPositionAndKeepTiesInOrder) {
  QList<ConnectionEntity> contacts;
  contacts << ConnectionEntity{QStringLiteral("xyzann@a.com"), QStringLiteral("Zed")} // address at 3
           << ConnectionEntity{QStringLiteral("b@a.com"), QStringLiteral("ann B")}    // name at 0
           << ConnectionEntity{QStringLiteral("ANN@a.com"), std::nullopt}             // other case: no match
           << ConnectionEntity{QStringLiteral("c@a.com"), QStringLiteral("ANN c")}    // no match
           << ConnectionEntity{QStringLiteral("ann1@a.com"), std::nullopt}            // 0, after b
           << ConnectionEntity{QStringLiteral("ann2@a.com"), std::nullopt}
           << ConnectionEntity{QStringLiteral("ann3@a.com"), std::nullopt}
           << ConnectionEntity{QStringLiteral("ann4@a.com"), std::nullopt}
           << ConnectionEntity{QStringLiteral("ann5@a.com"), std::nullopt};
  const QList<MailUserEntity> out = rankSuggestions(contacts, QStringLiteral("ann"));
  QStringList addresses;
  for (const MailUserEntity &u : out)
    addresses << u.address;
  EXPECT_EQ(addresses, (QStringList{"b@a.com", "ann1@a.com", "ann2@a.com", "ann3@a.com", "ann4@a.com"}));
}

TEST(ComposeSuggestions, ManyEqualPositionsSortWithoutFault) {
  // A comparison that never says "equal" breaks std::sort on long runs.
  QList<ConnectionEntity> contacts;
  for (int i = 0; i < 500; ++i)
    contacts << ConnectionEntity{QStringLiteral("ann%1@a.com").arg(i), std::nullopt};
  // The limit is passed explicitly because the default would keep five. All 500 addresses match at
  // position 0, so the result must equal the input order exactly.
  const QList<MailUserEntity> out = rankSuggestions(contacts, QStringLiteral("ann"), 500);
  // Stops the test on a wrong size, since the loop below indexes up to 499.
  ASSERT_EQ(out.size(), 500);
  for (int i = 0; i < 500; ++i)
    EXPECT_EQ(out[i].address, QStringLiteral("ann%1@a.com").arg(i));
}

struct TabCase {
  ComposeFocus from;
  bool shift, cc, bcc;
  // Empty means the key press has no target among the compose fields.
  std::optional<ComposeFocus> to;
};

// The full order is to, cc, bcc, subject, body, with cc and bcc skipped while hidden: from
// subject, Shift+Tab reaches cc when only cc is shown, and to when neither is. The ends differ:
// Shift+Tab on to goes round to body, but Tab on body yields no target.
TEST(ComposeFocusOrder, TabAndShiftTabFollowTheShownRows) {
  using F = ComposeFocus;
  const TabCase cases[] = {
      {F::to, false, false, false, F::subject},
      {F::to, false, true, false, F::cc},
      {F::to, false, false, true, F::bcc},
      {F::to, true, true, true, F::body},
      {F::cc, false, true, false, F::subject},
      {F::cc, false, true, true, F::bcc},
      {F::cc, true, true, true, F::to},
      {F::bcc, false, true, true, F::subject},
      {F::bcc, true, false, true, F::to},
      {F::bcc, true, true, true, F::cc},
      {F::subject, false, false, false, F::body},
      {F::subject, true, true, false, F::cc},
      {F::subject, true, false, true, F::bcc},
      {F::subject, true, false, false, F::to},
      {F::body, false, false, false, std::nullopt},
  };
  for (const TabCase &c : cases)
    EXPECT_EQ(tabTarget(c.from, c.shift, c.cc, c.bcc), c.to)
        << int(c.from) << " shift " << c.shift << " cc " << c.cc << " bcc " << c.bcc;
}

TEST(ComposeSignature, TheBlockGoesBeforeTheBodyOnlyOnce) {
  const QList<MailSignatureEntity> signatures{{1, QStringLiteral("<b>Ann</b><img src=x onerror=alert(1)>")}};
  // The id picks the signature from the list; id 2 below matches none and gives no block.
  const std::optional<QString> block = signatureBlock(signatures, 1);
  ASSERT_TRUE(block);
  EXPECT_TRUE(block->startsWith(QStringLiteral("<br><br><div id=\"zarizo_signature\"><b>Ann</b>")));
  // The stored signature HTML is cleaned while the block is built, so the image's event handler
  // must be gone already here.
  EXPECT_FALSE(block->contains(QStringLiteral("onerror")));
  EXPECT_FALSE(signatureBlock(signatures, 2));
  EXPECT_EQ(composeInitialHtml(QStringLiteral("<p>q</p>"), block, {}), *block + QStringLiteral("<p>q</p>"));
  const QString draft = QStringLiteral("<p>x</p><div id=\"zarizo_signature\">old</div>");
  // A body that already holds the signature div comes back unchanged, old text included, so
  // reopening a draft doesn't stack a second block.
  EXPECT_EQ(composeInitialHtml(draft, block, {}), draft);
}

TEST(ComposeSignature, EditorHtmlKeepsTheSignatureIdAndEscapesFileNames) {
  // The file name arrives in single quotes as a, a double quote, an escaped less-than sign and
  // b.png. It is written back in double quotes, so its own quote must become an entity or it would
  // end the attribute early.
  const QString safe = editorSafeHtml(QStringLiteral(
      "<div id=\"zarizo_signature\" onclick=\"x()\">s</div><div id=\"other\">o</div>"
      "<img src=\"data:image/png;base64,AAAA\" data-filename='a\"&lt;b.png' onerror=\"x()\">"));
  EXPECT_TRUE(safe.contains(QStringLiteral("<div id=\"zarizo_signature\">s</div>"))) << safe.toStdString();
  EXPECT_FALSE(safe.contains(QStringLiteral("id=\"other\""))) << safe.toStdString();
  EXPECT_FALSE(safe.contains(QStringLiteral("onerror"))) << safe.toStdString();
  EXPECT_FALSE(safe.contains(QStringLiteral("onclick"))) << safe.toStdString();
  EXPECT_TRUE(safe.contains(QStringLiteral("data-filename=\"a&quot;&lt;b.png\""))) << safe.toStdString();
}

TEST(ComposeInlineImages, KnownPicturesKeepTheirCidAndNewOnesBecomeParts) {
  const QByteArray png = QByteArray::fromBase64(
      "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==");
  const QString b64 = QString::fromLatin1(png.toBase64());
  const std::vector<MailComposeFile> known{{"id1", "quoted.png", "cid-q", "image/png", png}};
  // The cid reference is replaced by the picture's data so the editor can show it; the conversion
  // below must find its way back to the same cid.
  const QString initial = composeInitialHtml(QStringLiteral("<img src=\"cid:cid-q\">"), std::nullopt, known);
  EXPECT_EQ(initial, QStringLiteral("<img src=\"data:image/png;base64,%1\">").arg(b64));
  int n = 0;
  // Another picture (the same signature, other bytes), declared as a JPEG.
  const QString other = QString::fromLatin1((png + "other").toBase64());
  const QString typed =
      initial + QStringLiteral("<img src=\"data:image/jpeg;base64,%1\" data-filename=\"p.png\">").arg(other) +
      QStringLiteral("<img src=\"data:image/gif;base64,R0lGODlhAQABAAAAACw=\">&nbsp;x");
  // The callback returns a new value on each call (u1, u2 and so on). Of the three pictures in the
  // body one is already known, so two new parts are expected.
  const ComposeBody body = convertBodyImages(typed, known, [&n] { return QStringLiteral("u%1").arg(++n); });
  ASSERT_EQ(body.newInlineImages.size(), 2u);
  EXPECT_TRUE(body.html.startsWith(QStringLiteral("<img src=\"cid:cid-q\">"))) << body.html.toStdString();
  // The declared type says jpeg; the bytes are a PNG.
  EXPECT_EQ(body.newInlineImages[0].mimeType, QStringLiteral("image/png"));
  EXPECT_EQ(body.newInlineImages[0].name, QStringLiteral("p.png"));
  EXPECT_NE(body.newInlineImages[0].cid, body.newInlineImages[1].cid);
  EXPECT_TRUE(body.html.contains(QStringLiteral("cid:") + body.newInlineImages[1].cid));
  // The &nbsp; entity comes back as the character U+00A0, so the check looks for that character
  // and not for the entity.
  EXPECT_TRUE(body.html.contains(QString(QChar(0xa0)) + QStringLiteral("x"))) << body.html.toStdString();
}

TEST(ComposeSender, TheAccountTypeComesFromTheConnectedAccount) {
  OAuthEntity gmail, outlook;
  gmail.email = QStringLiteral("a@gmail.com");
  gmail.type = OAuthType::google;
  outlook.email = QStringLiteral("c@outlook.com");
  outlook.type = OAuthType::microsoft;
  const MailComposeUser placeholder{QStringLiteral("sam@zarizo.example"), QStringLiteral("Sam")};
  // With no sender requested, the account listed first decides, here outlook. In the next check
  // the requested address decides instead, although its account is listed second.
  EXPECT_EQ(resolveSender(std::nullopt, {outlook, gmail}, placeholder).type, MailEntityType::microsoft);
  EXPECT_EQ(resolveSender(MailComposeUser{"c@outlook.com", ""}, {gmail, outlook}, placeholder).type,
            MailEntityType::microsoft);
  // Without any connected account the placeholder's address is used and the type falls back to
  // google.
  const MailUserEntity none = resolveSender(std::nullopt, {}, placeholder);
  EXPECT_EQ(none.address, placeholder.address);
  EXPECT_EQ(none.type, MailEntityType::google);
}

// The expected sizes follow from taking 264 off the width and 24 off the height, then capping each
// side at 660. So 900 x 700 gives 636 x 676, cut to 636 x 660, and 800 x 500 gives 536 x 476 with
// no cap reached.
TEST(ComposePanel, NeverLargerThan660) {
  EXPECT_EQ(composePanelSize(QSize(900, 700)), QSize(636, 660));
  EXPECT_EQ(composePanelSize(QSize(2000, 2000)), QSize(660, 660));
  EXPECT_EQ(composePanelSize(QSize(800, 500)), QSize(536, 476));
}

TEST(ComposeBanner, TitlesFallBackToTheSubjectThenNewMessage) {
  // Builds the entity through MailEntity::fromComposed, so the title is checked on a mail made
  // from composed input and not on one filled in by hand.
  const auto draft = [](std::optional<QString> typed) {
    ComposedMail c;
    c.account = MailUserEntity{QStringLiteral("a@gmail.com"), std::nullopt, MailEntityType::google};
    c.subject = typed.value_or(QString());
    return MailEntity::fromComposed(c);
  };
  EXPECT_EQ(draftBannerTitle(draft(QStringLiteral("Plan"))), QStringLiteral("Plan"));
  EXPECT_EQ(draftBannerTitle(draft(QString())), QStringLiteral("New Message"));
}

} // namespace
} // namespace zarizo::test
