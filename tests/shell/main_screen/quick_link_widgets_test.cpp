#include "shell/main_screen/quick_link_widgets.h"

#include "components/controls/button/zarizo_button.h"
#include "components/controls/network_image/proxy_network_image.h"
#include "config/theme/theme_context.h"
#include "support/fake_http_server.h"

#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QTest>

#include <gtest/gtest.h>

namespace zarizo::test {
namespace {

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
  ASSERT_TRUE(QTest::qWaitFor([&] { return editor.confirmButton()->isButtonEnabled(); }, 5000));
  EXPECT_EQ(editor.titleField()->text(), QStringLiteral("Fake page"));
  QTest::keyClick(editor.linkField(), Qt::Key_Return);
  EXPECT_EQ(writes_, 1);
  ASSERT_EQ(links_.size(), 2);
  EXPECT_EQ(links_[1].value(QStringLiteral("link")), site_.url(QStringLiteral("/page")).toString());
  EXPECT_EQ(links_[1].value(QStringLiteral("title")), QStringLiteral("Fake page"));
}

TEST_F(QuickLinkWidgets, EditingOffersDeleteAndRemovesTheEntry) {
  links_ = {linkTo(QStringLiteral("https://a.example")), linkTo(QStringLiteral("https://b.example")),
            linkTo(QStringLiteral("https://c.example"))};
  QuickLinkAddWidget editor(store_, links_[1], 1, &network_);
  ASSERT_NE(editor.deleteButton(), nullptr);
  editor.deleteButton()->onTap();
  ASSERT_EQ(links_.size(), 2);
  EXPECT_EQ(links_[1].value(QStringLiteral("link")), QStringLiteral("https://c.example"));
}

TEST(QuickLinkOrder, AMoveKeepsEveryLinkAndLeavesOutOfRangeAlone) {
  QList<QuickLink> links;
  for (const char *a : {"https://a.example", "https://b.example", "https://c.example"})
    links.append(linkTo(QString::fromLatin1(a)));
  const auto order = [](const QList<QuickLink> &list) {
    QString out;
    for (const QuickLink &l : list)
      out += l.value(QStringLiteral("link"))->at(8);
    return out;
  };
  const struct {
    int from, to;
    const char *expected;
  } cases[] = {{0, 2, "bca"}, {2, 0, "cab"}, {1, 1, "abc"}, {0, 3, "abc"}, {-1, 0, "abc"}, {1, 2, "acb"}};
  for (const auto &c : cases)
    EXPECT_EQ(order(reorderedQuickLinks(links, c.from, c.to)), QString::fromLatin1(c.expected))
        << c.from << "->" << c.to;
}

TEST_F(QuickLinkWidgets, DraggingALinkOntoAnotherSlotStoresTheNewOrder) {
  links_ = {linkTo(QStringLiteral("https://a.example")), linkTo(QStringLiteral("https://b.example")),
            linkTo(QStringLiteral("https://c.example"))};
  QuickLinkList list(store_, &network_);
  list.resize(72, 400);
  list.show();
  QCoreApplication::processEvents();
  const QList<ZarizoButton *> buttons = list.linkButtons();
  ASSERT_EQ(buttons.size(), 3);
  const auto centreOf = [&list](QWidget *w) { return w->mapTo(&list, w->rect().center()); };
  const QPoint from = centreOf(buttons[0]);
  const QPoint to = centreOf(buttons[2]) + QPoint(0, 4);
  QWidget *hit = list.childAt(from);
  ASSERT_NE(hit, nullptr);
  const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons held) {
    QMouseEvent event(type, hit->mapFrom(&list, at), list.mapToGlobal(at),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier);
    QCoreApplication::sendEvent(hit, &event);
  };
  send(QEvent::MouseButtonPress, from, Qt::LeftButton);
  send(QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
  send(QEvent::MouseMove, to, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, to, Qt::NoButton);
  QCoreApplication::processEvents();
  EXPECT_EQ(writes_, 1);
  ASSERT_EQ(links_.size(), 3);
  EXPECT_EQ(links_[2].value(QStringLiteral("link")), QStringLiteral("https://a.example"));
  EXPECT_EQ(links_[0].value(QStringLiteral("link")), QStringLiteral("https://b.example"));

  // A press without a move is a click, not a move.
  send(QEvent::MouseButtonPress, centreOf(list.linkButtons()[0]), Qt::LeftButton);
  send(QEvent::MouseButtonRelease, centreOf(list.linkButtons()[0]), Qt::NoButton);
  QCoreApplication::processEvents();
  EXPECT_EQ(writes_, 1);
}

TEST_F(QuickLinkWidgets, OnlyWebFaviconsAreLoaded) {
  const struct {
    const char *favicon;
    bool image;
  } cases[] = {{"https://a.example/favicon.ico", true},
               {"http://a.example/favicon.ico", true},
               {"file:///etc/passwd", false},
               {"javascript:alert(1)", false},
               {nullptr, false}};
  for (const auto &c : cases) {
    QuickLink link = linkTo(QStringLiteral("https://a.example"));
    if (c.favicon)
      link[QStringLiteral("favicon")] = QString::fromLatin1(c.favicon);
    links_ = {link};
    QuickLinkList list(store_, &network_);
    list.resize(72, 200);
    ASSERT_EQ(list.linkButtons().size(), 1);
    EXPECT_EQ(list.linkButtons()[0]->findChild<ProxyNetworkImage *>() != nullptr, c.image)
        << (c.favicon ? c.favicon : "none");
  }
}

} // namespace
} // namespace zarizo::test
