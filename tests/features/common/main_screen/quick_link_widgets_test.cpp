/*
 * Tests the quick link list and its editor against a store held in memory. The fixture's callbacks
 * read and replace one list and count the writes, so a test sees both what was saved and how
 * often. The list is resized to see which buttons fit, and the editor is driven by keys, pasted
 * text and its delete action. A fake HTTP server supplies the page whose title the editor looks
 * up.
 */
#include "features/common/main_screen/quick_link_widgets.h"

#include "components/controls/button/zarizo_button.h"
#include "config/theme/theme_context.h"
#include "support/fake_http_server.h"

#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QTest>

#include <gtest/gtest.h>

namespace zarizo::test {
namespace {

// The favicon key is present but has no value. An empty title, the default, is what makes labels
// and letters fall back to the address.
QuickLink linkTo(const QString &address, const QString &title = {}) {
  return {{QStringLiteral("title"), title},
          {QStringLiteral("link"), address},
          {QStringLiteral("favicon"), std::nullopt}};
}

class QuickLinkWidgets : public ::testing::Test {
protected:
  void SetUp() override {
    ThemeContext::install();
    store_.read = [this] { return links_; };
    // A write hands over the complete new list, which replaces the old one; nothing is merged.
    store_.write = [this](QList<QuickLink> links) {
      links_ = std::move(links);
      ++writes_;
    };
  }
  QList<QuickLink> links_;
  int writes_ = 0;
  QuickLinkStore store_;
  FakeHttpServer site_;
  QNetworkAccessManager network_;
};

TEST_F(QuickLinkWidgets, TheListShowsWhatFitsThenAddOrMore) {
  links_ = {linkTo(QStringLiteral("https://a.example")), linkTo(QStringLiteral("https://b.example"))};
  QuickLinkList list(store_, &network_);
  list.show();
  // At height 40 only the last button fits, at 80 one link and More, at 120 both links and Add,
  // and 400 adds nothing further. The heights go up and down on the same widget, so links must
  // come back as well as disappear.
  const struct {
    int height;
    int shown;
    const char *last;
  } cases[] = {{40, 0, "moreQuickLinks"},
               {120, 2, "addQuickLink"},
               {80, 1, "moreQuickLinks"},
               {400, 2, "addQuickLink"}};
  for (const auto &c : cases) {
    list.resize(72, c.height);
    // Events run before the count so that any queued layout work has been done.
    QCoreApplication::processEvents();
    EXPECT_EQ(list.linkButtons().size(), c.shown) << c.height;
    ASSERT_NE(list.lastButton(), nullptr);
    EXPECT_EQ(list.lastKind(), QString::fromLatin1(c.last)) << c.height;
  }
}

TEST_F(QuickLinkWidgets, LettersAndLabelsFallBackToTheDomain) {
  EXPECT_EQ(QuickLinkList::letterOf(linkTo(QStringLiteral("https://www.github.com/x"))), QStringLiteral("G"));
  EXPECT_EQ(QuickLinkList::letterOf(linkTo(QStringLiteral("https://a.example"), QStringLiteral("docs"))),
            QStringLiteral("D"));
  EXPECT_EQ(QuickLinkList::labelOf(linkTo(QStringLiteral("http://www.example.com/p"))),
            QStringLiteral("example.com/p"));
  EXPECT_EQ(QuickLinkList::labelOf(linkTo(QStringLiteral("https://a.example"), QStringLiteral("A"))),
            QStringLiteral("A"));
}

TEST_F(QuickLinkWidgets, EnterStoresOnlyACheckedLink) {
  site_.route("GET", QStringLiteral("/page"), FakeResponse::text("<title>Fake page</title>"));
  links_ = {linkTo(QStringLiteral("https://a.example"))};
  // Without a link and an index the editor adds a new entry, so there is nothing to delete and no
  // delete button.
  QuickLinkAddWidget editor(store_, {}, std::nullopt, &network_);
  EXPECT_EQ(editor.deleteButton(), nullptr);
  QTest::keyClicks(editor.linkField(), QStringLiteral("not a link"));
  QTest::keyClick(editor.linkField(), Qt::Key_Return);
  EXPECT_EQ(writes_, 0);
  EXPECT_FALSE(editor.confirmButton()->isButtonEnabled());

  editor.linkField()->clear();
  // Pasted in one go: typing it key by key would look up every prefix.
  editor.linkField()->insert(site_.url(QStringLiteral("/page")).toString());
  // While the icon look-up runs Enter waits for it.
  EXPECT_FALSE(editor.save());
  // The confirm button becoming enabled marks the end of the look-up, which runs over a real local
  // connection and so needs a real wait.
  ASSERT_TRUE(QTest::qWaitFor([&] { return editor.confirmButton()->isButtonEnabled(); }, 5000));
  EXPECT_EQ(editor.titleField()->text(), QStringLiteral("Fake page"));
  QTest::keyClick(editor.linkField(), Qt::Key_Return);
  EXPECT_EQ(writes_, 1);
  ASSERT_EQ(links_.size(), 2);
  // The new link is appended after the existing one and does not replace it.
  EXPECT_EQ(links_[1].value(QStringLiteral("link")), site_.url(QStringLiteral("/page")).toString());
  EXPECT_EQ(links_[1].value(QStringLiteral("title")), QStringLiteral("Fake page"));
}

TEST_F(QuickLinkWidgets, EditingOffersDeleteAndRemovesTheEntry) {
  links_ = {linkTo(QStringLiteral("https://a.example")), linkTo(QStringLiteral("https://b.example")),
            linkTo(QStringLiteral("https://c.example"))};
  // The 1 is the position of the edited link in the stored list.
  QuickLinkAddWidget editor(store_, links_[1], 1, &network_);
  ASSERT_NE(editor.deleteButton(), nullptr);
  editor.deleteButton()->onTap();
  ASSERT_EQ(links_.size(), 2);
  // Deleting b moves c from position 2 to 1, which proves that the right entry went.
  EXPECT_EQ(links_[1].value(QStringLiteral("link")), QStringLiteral("https://c.example"));
}

} // namespace
} // namespace zarizo::test
