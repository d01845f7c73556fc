#include "app/mail_change_handlers.h"
#include "features/mail/infrastructure/mail_source_fixture.h"

namespace zarizo::test {
namespace {

const QString ga = QStringLiteral("a@gmail.com");
const QString mc = QStringLiteral("c@outlook.com");

const char *effectName(LocalUpdateType t) {
  switch (t) {
  case LocalUpdateType::addMail:
    return "addMail";
  case LocalUpdateType::removeMail:
    return "removeMail";
  case LocalUpdateType::updateLabel:
    break;
  }
  return "updateLabel";
}

Json historyRecord(int id) {
  Json r = Json::object();
  r["id"] = std::to_string(id);
  return r;
}

Json brief(const QString &id, const QString &threadId, const QStringList &labels) {
  Json m = Json::object();
  m["id"] = id.toStdString();
  m["threadId"] = threadId.toStdString();
  Json l = Json::array();
  for (const QString &label : labels)
    l.push_back(label.toStdString());
  m["labelIds"] = l;
  return m;
}

void addItem(Json &record, const char *list, const Json &message, const QStringList &labels = {}) {
  Json item = Json::object();
  item["message"] = message;
  if (!labels.isEmpty()) {
    Json l = Json::array();
    for (const QString &label : labels)
      l.push_back(label.toStdString());
    item["labelIds"] = l;
  }
  if (!record.contains(list))
    record[list] = Json::array();
  record[list].push_back(item);
}

// Every edit the handlers ask of the lists, as text.
class MailChangeHandlersTest : public MailSourceTest {
protected:
  MailChangeHandlersTest() {
    MailChangeHandlers::Services s;
    s.preferences = [this] { return std::optional<LocalPrefEntity>(pref_); };
    s.gmail = std::make_shared<GoogleMailDatasource>(access_);
    s.graph = std::make_shared<MicrosoftMailDatasource>(access_);
    s.targets.shownLabel = [this] { return shown_; };
    s.targets.addMail = [this](const MailEntity &m) {
      edits_ << QStringLiteral("add %1%2")
                    .arg(m.id().value_or(QString()),
                         m.draftId() ? QStringLiteral(" draft ") + *m.draftId() : QString());
    };
    s.targets.removeMail = [this](const TempMailEntity &m) {
      edits_ << QStringLiteral("remove %1 [%2]").arg(m.messageId, m.labelIds.join(u','));
    };
    const auto labels = [this](const char *what) {
      return [this, what](MailEntity m, QStringList l, LocalUpdateType t) -> QCoro::Task<void> {
        edits_ << QStringLiteral("%1 %2 [%3] %4")
                      .arg(QLatin1String(what), m.id().value_or(QString()), l.join(u','),
                           QLatin1String(effectName(t)));
        co_return;
      };
    };
    s.targets.addLabels = labels("+labels");
    s.targets.removeLabels = labels("-labels");
    handlers_ = std::make_unique<MailChangeHandlers>(std::move(s));
  }

  void gmailNotice(const QString &historyId) { awaitTask(handlers_->onGmailChanged(historyId, ga)); }
  void outlookNotice(const QString &id, const QString &type) {
    awaitTask(handlers_->onOutlookMailChanged(id, mc, type));
  }

  QString shown_ = QStringLiteral("INBOX");
  QStringList edits_;
  std::unique_ptr<MailChangeHandlers> handlers_;
};

TEST(MailChangeEffects, LabelEditsJoinOrLeaveTheShownListByTrashSpamAndInbox) {
  struct Case {
    bool added;
    QStringList labels;
    const char *shown;
    LocalUpdateType expected;
  };
  using T = LocalUpdateType;
  const Case cases[] = {
      {true, {"TRASH"}, "TRASH", T::addMail},
      {true, {"TRASH"}, "INBOX", T::removeMail},
      {true, {"TRASH", "SPAM"}, "TRASH", T::removeMail}, // spam decides
      {true, {"STARRED"}, "INBOX", T::updateLabel},
      {false, {"INBOX"}, "INBOX", T::removeMail},
      {false, {"INBOX"}, "STARRED", T::updateLabel},
      {false, {"TRASH"}, "TRASH", T::removeMail},
      {false, {"TRASH"}, "INBOX", T::addMail},
      // Out of spam and the inbox while spam shows: it leaves spam.
      {false, {"SPAM", "INBOX"}, "SPAM", T::removeMail},
      {false, {"TRASH", "INBOX"}, "STARRED", T::addMail},
      {false, {"UNREAD"}, "", T::updateLabel},
  };
  for (const Case &c : cases) {
    const LocalUpdateType got =
        c.added ? MailChangeHandlers::addedEffect(c.labels, QString::fromLatin1(c.shown))
                : MailChangeHandlers::removedEffect(c.labels, QString::fromLatin1(c.shown));
    EXPECT_EQ(got, c.expected) << (c.added ? "+" : "-") << c.labels.join(u',').toStdString() << " on "
                               << c.shown;
  }
}

TEST_F(MailChangeHandlersTest, AGmailHistoryWalkAppliesEachKindAndSkipsWhatNamesNothing) {
  FakeGmailAccount &box = providers_.gmail[ga];
  box.messages << FakeMailProviders::gmailMessage("m1", "t1", {"INBOX", "UNREAD"})
               << FakeMailProviders::gmailMessage("m2", "t2", {"INBOX"});
  Json draftMessage = FakeMailProviders::gmailMessage("d1", "t3", {"DRAFT"});
  Json header = Json::object();
  header["name"] = "Message-Id";
  header["value"] = "<draft-1@example.com>";
  draftMessage["payload"]["headers"].push_back(header);
  box.messages << draftMessage << FakeMailProviders::gmailMessage("d2", "t4", {"DRAFT"});
  Json draft = Json::object();
  draft["id"] = "r-1";
  draft["message"] = draftMessage;
  box.drafts << draft;

  Json r1 = historyRecord(1001);
  addItem(r1, "messagesAdded", brief("m1", "t1", {"INBOX", "UNREAD"}));
  // Gone from its thread by the time it is fetched: skipped, the rest applies.
  addItem(r1, "messagesAdded", brief("gone", "t1", {"INBOX"}));
  Json r2 = historyRecord(1002);
  addItem(r2, "labelsAdded", brief("m2", "t2", {"INBOX", "TRASH"}), {"TRASH"});
  addItem(r2, "messagesDeleted", Json::object({{"threadId", "t9"}})); // no id
  addItem(r2, "messagesDeleted", brief("old", "t9", {"INBOX"}));
  Json r3 = historyRecord(1003);
  addItem(r3, "messagesAdded", brief("d1", "t3", {"DRAFT"}));
  addItem(r3, "messagesAdded", brief("d2", "t4", {"DRAFT"})); // no such draft
  addItem(r3, "labelsRemoved", brief("m1", "t1", {"INBOX"}), {"INBOX", "UNREAD"});
  box.history << r1 << r2 << r3;

  gmailNotice(QStringLiteral("1000"));
  EXPECT_EQ(edits_, (QStringList{"add m1", "remove old [INBOX]", "+labels m2 [TRASH] removeMail",
                                 "add d1 draft r-1", "-labels m1 [INBOX,UNREAD] removeMail"}));
  EXPECT_EQ(providers_.callsStartingWith(QStringLiteral("GET /gmail/v1/users/me/history")).size(), 1);
}

TEST_F(MailChangeHandlersTest, OverlappingGmailNoticesApplyEachRecordOnceAndAFailedReadAppliesNothing) {
  FakeGmailAccount &box = providers_.gmail[ga];
  box.messages << FakeMailProviders::gmailMessage("m1", "t1", {"INBOX"})
               << FakeMailProviders::gmailMessage("m2", "t2", {"INBOX"});
  Json r1 = historyRecord(1001);
  addItem(r1, "messagesAdded", brief("m1", "t1", {"INBOX"}));
  Json r2 = historyRecord(1002);
  addItem(r2, "messagesAdded", brief("m2", "t2", {"INBOX"}));
  box.history << r1 << r2;
  // Both notices name an id before either record; they run in turn.
  auto first = handlers_->onGmailChanged(QStringLiteral("1000"), ga);
  auto second = handlers_->onGmailChanged(QStringLiteral("1000"), ga);
  awaitTask(std::move(first));
  awaitTask(std::move(second));
  EXPECT_EQ(edits_, (QStringList{"add m1", "add m2"}));

  edits_.clear();
  box.failHistory = true;
  gmailNotice(QStringLiteral("1002"));
  EXPECT_TRUE(edits_.isEmpty());
  // An account not connected here is no one's change.
  awaitTask(handlers_->onGmailChanged(QStringLiteral("1"), QStringLiteral("x@gmail.com")));
  EXPECT_TRUE(edits_.isEmpty());
}

TEST_F(MailChangeHandlersTest, OutlookNoticesBecomeAddsLabelEditsOrRemovals) {
  struct Case {
    const char *name;
    const char *folder; // nothing: the message is gone
    bool isRead;
    bool flagged;
    int modifiedAfterSeconds;
    const char *type;
    const char *shown;
    QStringList expected;
  };
  const Case cases[] = {
      {"created and changed 3 s apart: a new mail",
       "id-inbox",
       false,
       false,
       3,
       "created",
       "INBOX",
       {"add o1"}},
      {"created 6 s apart: its folder label",
       "id-inbox",
       false,
       false,
       6,
       "created",
       "INBOX",
       {"+labels o1 [INBOX] updateLabel", "-labels o1 [] updateLabel"}},
      {"updated, read and unflagged",
       "id-inbox",
       true,
       false,
       60,
       "updated",
       "INBOX",
       {"+labels o1 [] updateLabel", "-labels o1 [STARRED,UNREAD] updateLabel"}},
      {"deleted while it shows elsewhere: moved to the archive",
       "id-archive",
       true,
       false,
       60,
       "deleted",
       "INBOX",
       {"+labels o1 [] updateLabel", "-labels o1 [INBOX] removeMail"}},
      {"gone with a 404", nullptr, true, false, 0, "deleted", "INBOX", {"remove o1 []"}},
      {"gone, but only updated", nullptr, true, false, 0, "updated", "INBOX", {}},
  };
  labels_[mc] = awaitTask(graphSource().fetchLabelLists(pref_)).value()[mc];
  for (const Case &c : cases) {
    edits_.clear();
    shown_ = QString::fromLatin1(c.shown);
    FakeGraphAccount &box = providers_.graph[mc];
    box.messages.clear();
    if (c.folder) {
      Json m =
          FakeMailProviders::graphMessage("o1", "cv-o1", QString::fromLatin1(c.folder), c.isRead, c.flagged);
      m["createdDateTime"] = "2024-05-01T10:00:00Z";
      m["lastModifiedDateTime"] = QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC)
                                      .addSecs(c.modifiedAfterSeconds)
                                      .toString(Qt::ISODate)
                                      .toStdString();
      box.messages << m;
    }
    outlookNotice(QStringLiteral("o1"), QString::fromLatin1(c.type));
    EXPECT_EQ(edits_, c.expected) << c.name;
  }
}

} // namespace
} // namespace zarizo::test
