#include "config/core/providers.h"
#include "features/mail/application/mail_draft_list_controller.h"
#include "features/mail/presentation/compose/mail_draft_list.h"
#include "support/print_qstring.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace zarizo::test {
namespace {

MailEntity draftTitled(const QString &subject) {
  ComposedMail c;
  c.account = MailUserEntity{QStringLiteral("a@gmail.com"), std::nullopt, MailEntityType::google};
  c.subject = subject;
  c.draftId = QStringLiteral("d-") + subject;
  return MailEntity::fromComposed(c);
}

// The app makes the banner with its window, before the first container is
// ready, and a sign-in or sign-out replaces the container under it: each
// time the banner shows the drafts of the container the app reads now.
TEST(DraftBanner, ShowsTheDraftsOfWhicheverContainerIsCurrent) {
  setCurrentContainer(nullptr);
  QWidget window;
  auto *banner = new MailDraftList(&window);
  EXPECT_TRUE(banner->drafts().isEmpty());
  EXPECT_FALSE(banner->isVisibleTo(&window));

  auto first = std::make_shared<ProviderContainer>();
  setCurrentContainer(first.get());
  first->read(mailDraftListControllerProvider)->add(draftTitled(QStringLiteral("Plans")));
  EXPECT_EQ(banner->titles(), QStringList{QStringLiteral("Plans")});
  EXPECT_TRUE(banner->isVisibleTo(&window));
  EXPECT_EQ(banner->sizeHint(), QSize(MailDraftList::entryWidth, MailDraftList::entryHeight));

  // The banner holds the controller: the next draft lands in the same list.
  first->read(mailDraftListControllerProvider)->add(draftTitled(QStringLiteral("Lunch")));
  EXPECT_EQ(banner->titles(), (QStringList{QStringLiteral("Lunch"), QStringLiteral("Plans")}));

  auto second = std::make_shared<ProviderContainer>();
  setCurrentContainer(second.get());
  first->dispose();
  first.reset();
  EXPECT_TRUE(banner->drafts().isEmpty());
  second->read(mailDraftListControllerProvider)->add(draftTitled(QStringLiteral("Offsite")));
  EXPECT_EQ(banner->titles(), QStringList{QStringLiteral("Offsite")});

  setCurrentContainer(nullptr);
  EXPECT_TRUE(banner->drafts().isEmpty());
  delete banner;
  second->dispose();
}

} // namespace
} // namespace zarizo::test
