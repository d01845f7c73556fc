#include "config/core/global_notifiers.h"
#include "features/mail/application/mail_display_list.h"
#include "support/fake_providers/fake_mailboxes.h"
#include "support/print_qstring.h"

#include <gtest/gtest.h>

#include <random>

namespace zarizo::test {
namespace mail_display_list_test {

const QString ann = QStringLiteral("ann@gmail.com");
const QString bob = QStringLiteral("bob@gmail.com");

MailEntity mailOf(const QString &host, const QString &id, const QString &thread, qint64 seconds,
                  const QStringList &labels, std::optional<QString> pageToken = std::nullopt) {
  MailEntityFields fields;
  const GmailMessage message =
      GmailMessage::fromJson(JsonView(FakeMailProviders::gmailMessage(id, thread, labels, "Hi", seconds)));
  fields.gmailMessage = message;
  fields.gmailThreads = QList<GmailMessage>{message};
  fields.hostEmail = host;
  fields.pageToken = std::move(pageToken);
  return MailEntity(fields);
}

QStringList idsOf(const QList<MailEntity> &mails) {
  QStringList out;
  for (const MailEntity &m : mails)
    out << m.hostEmail() + QLatin1Char('/') + m.id().value_or(QStringLiteral("-"));
  return out;
}

// Random edits of two accounts' pages, as the list controller makes them
// (a mail relabelled or redated in place, mails arriving, leaving, pages
// paging or not), each followed by the kept list and one from scratch: both
// must give the same records in the same order.
class MailDisplayListEdits : public ::testing::TestWithParam<bool> {
protected:
  void SetUp() override {
    wasSignedIn_ = authStateListenable().value();
    authStateListenable().setValue(GetParam());
  }
  void TearDown() override { authStateListenable().setValue(wasSignedIn_); }
  bool wasSignedIn_ = false;
};

TEST_P(MailDisplayListEdits, KeptListEqualsTheListFromScratch) {
  std::mt19937 random(GetParam() ? 7 : 11);
  const auto pick = [&random](int n) { return int(random() % unsigned(n)); };
  // Signed out, dates after the sample mailbox's are shown at now.
  const qint64 base = GetParam() ? 1'700'000'000 : 1'760'000'000;
  int next = 0;
  QHash<QString, qint64> secondsOf;
  const auto fresh = [&](const QString &host) {
    const QString id = QStringLiteral("m%1").arg(next++);
    secondsOf[id] = base - pick(400) * 60;
    // Few dates and threads, so equal dates and shared threads are common.
    const QString thread = QStringLiteral("t%1").arg(pick(150));
    QStringList labels{QStringLiteral("INBOX")};
    if (pick(3) == 0)
      labels = QStringList{QStringLiteral("SENT")};
    if (pick(4) == 0)
      labels << QStringLiteral("UNREAD");
    return mailOf(host, id, thread, secondsOf[id], labels,
                  pick(5) == 0 ? std::optional<QString>(QStringLiteral("tok")) : std::nullopt);
  };
  MailPageMap lists;
  for (const QString &host : {ann, bob})
    for (int i = 0; i < 120; ++i)
      lists[host].messages << fresh(host);

  MailDisplayList kept;
  QString label = QStringLiteral("INBOX");
  std::optional<QString> email;
  int inPlaceSteps = 0;
  int inPlaceFullBuilds = 0;
  for (int step = 0; step < 600; ++step) {
    const QString host = pick(2) ? ann : bob;
    QList<MailEntity> &messages = lists[host].messages;
    const int kind = pick(20);
    bool inPlace = false;
    if (kind < 8 && !messages.isEmpty()) {
      // Relabelled or redated in place: a new record of the same mail.
      const int at = pick(int(messages.size()));
      const MailEntity was = messages[at];
      QStringList labels = was.labelIds().value_or(QStringList());
      if (labels.contains(QStringLiteral("UNREAD")))
        labels.removeAll(QStringLiteral("UNREAD"));
      else
        labels << QStringLiteral("UNREAD");
      if (pick(6) == 0)
        labels.removeAll(QStringLiteral("INBOX"));
      if (pick(4) == 0)
        secondsOf[*was.id()] = base - pick(400) * 60;
      messages[at] = mailOf(host, *was.id(), *was.threadId(), secondsOf[*was.id()], labels, was.pageToken());
      inPlace = true;
    } else if (kind < 12) {
      messages.insert(pick(int(messages.size()) + 1), fresh(host));
    } else if (kind < 15 && !messages.isEmpty()) {
      messages.removeAt(pick(int(messages.size())));
    } else if (kind < 16 && !messages.isEmpty()) {
      // The same mail listed twice (a page merged over another).
      messages.insert(pick(int(messages.size()) + 1), messages[pick(int(messages.size()))]);
    } else if (kind < 18) {
      std::optional<QString> &token = lists[host].nextPageToken;
      token = token ? std::nullopt : std::optional<QString>(QStringLiteral("next"));
    } else if (kind < 19) {
      label =
          pick(2) ? QStringLiteral("INBOX") : (pick(2) ? QStringLiteral("UNREAD") : QStringLiteral("SENT"));
    } else {
      email = pick(3) == 0 ? std::optional<QString>(host) : std::nullopt;
    }
    const MailDateShift shift = MailDateShift::current();
    const int fullBefore = kept.fullBuilds();
    // Held apart from the kept list, which then changes in place.
    const std::vector<MailEntity> before(kept.mails().cbegin(), kept.mails().cend());
    const QList<MailEntity> &shown = kept.update(lists, label, email, shift);
    const QList<MailEntity> expected = MailDisplayList::compute(lists, label, email, shift);
    ASSERT_EQ(idsOf(shown), idsOf(expected)) << "step " << step;
    ASSERT_TRUE(shown == expected) << "step " << step << ": other records of the same ids";
    // The change it reports turns the list before into this one.
    const MailDisplayList::Change &change = kept.lastChange();
    if (step > 0) {
      ASSERT_FALSE(change.whole);
      QList<MailEntity> patched(before.begin(), before.end());
      ASSERT_TRUE(patched.mid(change.at, change.removed.size()) == change.removed) << "step " << step;
      patched.remove(change.at, change.removed.size());
      for (qsizetype i = 0; i < change.inserted; ++i)
        patched.insert(change.at + i, shown[change.at + i]);
      ASSERT_TRUE(patched == shown) << "step " << step;
    }
    if (inPlace && step > 0) {
      ++inPlaceSteps;
      inPlaceFullBuilds += kept.fullBuilds() - fullBefore;
    }
  }
  // Mails changed in place are followed without starting over, but for the
  // odd equal sort key the kept list cannot place.
  EXPECT_GT(inPlaceSteps, 100);
  EXPECT_LT(inPlaceFullBuilds * 4, inPlaceSteps);
}

// One mail changed of a long list: the kept list changes that mail where it
// stands instead of copying the whole list, and says which one it was.
TEST(MailDisplayList, OneChangedMailIsChangedInPlace) {
  MailPageMap lists;
  for (int i = 0; i < 1000; ++i)
    lists[ann].messages << mailOf(ann, QStringLiteral("m%1").arg(i), QStringLiteral("t%1").arg(i),
                                  1'700'000'000 - i * 60, {QStringLiteral("INBOX")});
  MailDisplayList kept;
  const MailDateShift shift = MailDateShift::current();
  kept.update(lists, QStringLiteral("INBOX"), std::nullopt, shift);
  const MailEntity *storage = kept.mails().constData();
  const MailEntity was = lists[ann].messages[500];
  lists[ann].messages[500] = mailOf(ann, *was.id(), *was.threadId(), 1'700'000'000 - 500 * 60,
                                    {QStringLiteral("INBOX"), QStringLiteral("UNREAD")});
  kept.update(lists, QStringLiteral("INBOX"), std::nullopt, shift);
  EXPECT_EQ(kept.mails().constData(), storage);
  EXPECT_TRUE(kept.mails()[500] == lists[ann].messages[500]);
  const MailDisplayList::Change &change = kept.lastChange();
  EXPECT_FALSE(change.whole);
  EXPECT_EQ(change.at, 500);
  EXPECT_EQ(change.inserted, 1);
  ASSERT_EQ(change.removed.size(), 1);
  EXPECT_TRUE(change.removed[0] == was);
}

INSTANTIATE_TEST_SUITE_P(SignedInAndOut, MailDisplayListEdits, ::testing::Bool(),
                         [](const auto &info) { return std::string(info.param ? "signedIn" : "signedOut"); });

} // namespace mail_display_list_test
} // namespace zarizo::test
