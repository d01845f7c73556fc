#include "features/auth/domain/fake_user.h"
#include "features/mail/application/mail_action.h"
#include "features/mail/application/mail_display_list.h"
#include "features/mail/application/mail_label_list_controller.h"
#include "features/mail/application/mail_list_controller.h"
#include "features/mail/application/mail_sample.h"
#include "features/mail/domain/outgoing_body.h"
#include "platform/web/mail_html.h"
#include "support/await_task.h"
#include "support/print_qstring.h"

#include <QRegularExpression>
#include <QUrl>
#include <map>

#include <QTest>

#include <gtest/gtest.h>

namespace zarizo::test {
namespace mail_sample_test {

const QString gmail = QString::fromLatin1(SampleIdentity::userEmail);
const QString outlook = QString::fromLatin1(SampleIdentity::microsoftEmail);

// Every write to the cache and every question to an account is a fault
// while signed out.
class Untouchable : public MailDatasource {
public:
  int calls = 0;
  QCoro::Task<Result<MailPageMap>> fetchMailLists(MailListQuery) override {
    ++calls;
    co_return MailPageMap();
  }
  QCoro::Task<Result<MailLabelMap>> fetchLabelLists(LocalPrefEntity) override {
    ++calls;
    co_return MailLabelMap();
  }
  QCoro::Task<Result<QMap<QString, MailPageMap>>> fetchMultipleMailListsLocally(QStringList) override {
    ++calls;
    co_return QMap<QString, MailPageMap>();
  }
  QCoro::Task<Result<Unit>> cacheMultipleMailListsLocally(QMap<QString, MailPageMap>) override {
    ++calls;
    co_return Unit{};
  }
  QCoro::Task<Result<Unit>> cacheMailLists(std::optional<QString>, QString, MailPageMap) override {
    ++calls;
    co_return Unit{};
  }
  QCoro::Task<Result<Unit>> cacheLabels(MailLabelMap) override {
    ++calls;
    co_return Unit{};
  }
};

QStringList threadIdsOf(const MailFetchResultEntity &page) {
  QStringList out;
  for (const MailEntity &mail : page.messages)
    out << mail.threadId().value_or(QStringLiteral("?"));
  return out;
}

// A list controller's world with nobody signed in: the placeholder user.
MailListEnv signedOutEnv() {
  MailListEnv env;
  env.preferences = [] { return LocalPrefEntity(); };
  env.user = [] {
    UserEntity placeholder;
    placeholder.id = QString::fromLatin1(UserEntity::fakeUserId);
    return placeholder;
  };
  return env;
}

struct LabelCase {
  const char *label;
  QStringList gmailThreads;
  QStringList outlookConversations;
  // The id of the mail standing for the first thread: the last one carrying the label.
  const char *firstRowId;
};

class SignedOutList : public ::testing::TestWithParam<LabelCase> {};

TEST_P(SignedOutList, EachLabelShowsTheSampleThreadsCarryingItAndAsksNobody) {
  const LabelCase &c = GetParam();
  auto source = std::make_shared<Untouchable>();
  auto repository =
      std::make_shared<MailRepository>(MailRepository::Sources{{DatasourceType::google, source},
                                                               {DatasourceType::microsoft, source},
                                                               {DatasourceType::localStore, source}});
  MailSelectedEntity selected;
  selected.labelId = QString::fromLatin1(c.label);
  auto selection = std::make_shared<MailSelectedNotifier>(MailSelectedMap{{TabType::mail, selected}});
  MailListController list(repository, selection, signedOutEnv());
  QTest::qWait(10);

  const MailPageMap pages = list.lists();
  ASSERT_EQ(pages.keys(), (QStringList{outlook, gmail})); // in key order
  EXPECT_EQ(threadIdsOf(pages.value(gmail)), c.gmailThreads);
  EXPECT_EQ(threadIdsOf(pages.value(outlook)), c.outlookConversations);
  for (const MailFetchResultEntity &page : pages) {
    EXPECT_FALSE(page.hasMore);
    for (const MailEntity &mail : page.messages) {
      EXPECT_TRUE(mail.labelIds().value_or(QStringList()).contains(QString::fromLatin1(c.label)));
      EXPECT_FALSE(mail.threads().value_or(QList<MailEntity>()).isEmpty());
    }
  }
  const QList<MailEntity> shown = MailListController::getMails(pages);
  if (c.firstRowId) {
    bool found = false;
    for (const MailEntity &mail : shown)
      found = found || mail.id() == QString::fromLatin1(c.firstRowId);
    EXPECT_TRUE(found);
  }
  EXPECT_EQ(source->calls, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Labels, SignedOutList,
    ::testing::Values(LabelCase{"INBOX",
                                {"m_0120_01", "m_0118_02", "m_0908_07", "m_0908_08", "m_0909_09", "m_0909_10",
                                 "m_0905_11"},
                                {"o_conv_budget", "o_conv_benefits", "o_conv_minutes", "o_conv_newsletter"},
                                "m_0118_02b"},
                      LabelCase{"UNREAD", {"m_0120_01", "m_0112_05"}, {"o_conv_budget"}, "m_0120_01"},
                      LabelCase{"STARRED", {"m_0118_02"}, {"o_conv_benefits"}, "m_0118_02b"},
                      // A thread shows under SENT through its own sent message, not its latest reply.
                      LabelCase{"SENT", {"m_0118_02"}, {"o_conv_budget"}, "m_0118_02a"},
                      LabelCase{"DRAFT", {"m_0114_04"}, {"o_conv_draft"}, "m_0114_04"},
                      LabelCase{"SPAM", {"m_0112_05"}, {"o_conv_junk"}, "m_0112_05"},
                      LabelCase{"TRASH", {"m_0110_06"}, {"o_conv_deleted"}, "m_0110_06"},
                      LabelCase{"CATEGORY_UPDATES", {"m_0115_03", "m_0909_10"}, {}, "m_0115_03"},
                      LabelCase{"no-such-label", {}, {}, nullptr}),
    [](const auto &info) {
      QString name = QString::fromLatin1(info.param.label);
      name.remove(QLatin1Char('-')).remove(QLatin1Char('_'));
      return name.toStdString();
    });

// A signed-out change asks nobody, yet the user sees it: the thread leaves
// the list at once, is found where it went (also after the list was built
// again for another label) and Undo puts its row back where it stood.
class SignedOutChange : public ::testing::Test {
protected:
  SignedOutChange() {
    source_ = std::make_shared<Untouchable>();
    auto repository =
        std::make_shared<MailRepository>(MailRepository::Sources{{DatasourceType::google, source_},
                                                                 {DatasourceType::microsoft, source_},
                                                                 {DatasourceType::localStore, source_}});
    selection_ = std::make_shared<MailSelectedNotifier>(MailSelectedMap{{TabType::mail, labelled("INBOX")}});
    list_ = std::make_unique<MailListController>(repository, selection_, signedOutEnv());
    MailActionServices &s = mailActionServices();
    s.mailList = [this] { return list_.get(); };
    s.labelList = [] { return nullptr; };
    s.thread = [](TabType) { return nullptr; };
    s.showToast = [this](const QString &message, const QString &, std::function<void()> action, bool) {
      toasts_ << message;
      undo_ = std::move(action);
    };
  }
  ~SignedOutChange() override { resetMailActionServices(); }

  static MailSelectedEntity labelled(const char *label) {
    MailSelectedEntity selected;
    selected.labelId = QString::fromLatin1(label);
    return selected;
  }
  void show(const char *label) { selection_->setValue(MailSelectedMap{{TabType::mail, labelled(label)}}); }
  // Where the thread's row stands in the list shown; -1 when it is not listed.
  int rowOf(const QString &threadId) const {
    const QList<MailEntity> rows = MailListController::getMails(list_->lists());
    for (int i = 0; i < rows.size(); ++i)
      if (rows[i].threadId() == threadId)
        return i;
    return -1;
  }
  // The thread's messages, as an open mail's view hands them on.
  QList<MailEntity> threadOf(const QString &threadId) const {
    for (const MailEntity &row : MailListController::getMails(list_->lists()))
      if (row.threadId() == threadId)
        return *row.threads();
    return {};
  }

  std::shared_ptr<Untouchable> source_;
  std::shared_ptr<MailSelectedNotifier> selection_;
  std::unique_ptr<MailListController> list_;
  QStringList toasts_;
  std::function<void()> undo_;
};

TEST_F(SignedOutChange, AMovedThreadLeavesTheListHoldsForTheRunAndUndoPutsItBack) {
  const struct {
    const char *name;
    std::function<QCoro::Task<void>(QList<MailEntity>)> act;
    QString threadId;
    const char *toast;
    const char *foundIn; // a label that lists it afterwards, or none
  } cases[] = {
      {"archive", [](auto m) { return MailAction::archive(m); }, QStringLiteral("m_0908_07"),
       MailAction::archiveToast, nullptr},
      {"trash", [](auto m) { return MailAction::trash(m); }, QStringLiteral("o_conv_minutes"),
       MailAction::trashToast, "TRASH"},
      {"spam", [](auto m) { return MailAction::spam(m); }, QStringLiteral("m_0120_01"), MailAction::spamToast,
       "SPAM"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    toasts_.clear();
    undo_ = nullptr;
    const int place = rowOf(c.threadId);
    ASSERT_GE(place, 0);
    awaitTask(c.act(threadOf(c.threadId)));
    EXPECT_EQ(rowOf(c.threadId), -1);
    EXPECT_EQ(toasts_, QStringList{QString::fromLatin1(c.toast)});

    // Unread, where the spam thread stood too, and the label it went to.
    show("UNREAD");
    EXPECT_EQ(rowOf(c.threadId), -1);
    if (c.foundIn) {
      show(c.foundIn);
      EXPECT_GE(rowOf(c.threadId), 0);
    }
    show("INBOX");
    EXPECT_EQ(rowOf(c.threadId), -1);

    ASSERT_TRUE(undo_);
    undo_();
    EXPECT_TRUE(QTest::qWaitFor([&] { return rowOf(c.threadId) == place; }));
    if (c.foundIn) {
      show(c.foundIn);
      EXPECT_EQ(rowOf(c.threadId), -1);
      show("INBOX");
    }
  }
  EXPECT_EQ(source_->calls, 0);
}

TEST_F(SignedOutChange, DeletingForeverAndEmptyingALabelHoldForTheRun) {
  show("TRASH");
  ASSERT_GE(rowOf(QStringLiteral("m_0110_06")), 0);
  ASSERT_GE(rowOf(QStringLiteral("o_conv_deleted")), 0);
  awaitTask(MailAction::deleteMails(threadOf(QStringLiteral("m_0110_06"))));
  EXPECT_EQ(rowOf(QStringLiteral("m_0110_06")), -1);
  EXPECT_GE(rowOf(QStringLiteral("o_conv_deleted")), 0);

  show("SPAM");
  awaitTask(MailAction::deleteAll(QStringLiteral("SPAM")));
  EXPECT_TRUE(MailListController::getMails(list_->lists()).isEmpty());
  show("TRASH");
  EXPECT_EQ(rowOf(QStringLiteral("m_0110_06")), -1);
  show("SPAM");
  EXPECT_TRUE(MailListController::getMails(list_->lists()).isEmpty());
  EXPECT_EQ(source_->calls, 0);
}

// The row of an Outlook conversation stands for its received message; the
// user's own reply in it lives in Sent. Archiving or trashing the row moves
// that message alone, so the reply stays in Sent, and Undo brings the row
// back with the same face.
TEST_F(SignedOutChange, OnlyTheRowsMessageMovesAndUndoBringsBackTheSameRow) {
  const QString conversation = QStringLiteral("o_conv_budget");
  const auto faceOf = [&]() -> QString {
    for (const MailEntity &row : MailListController::getMails(list_->lists()))
      if (row.threadId() == conversation)
        return row.id().value_or(QString());
    return {};
  };
  const auto rowNow = [&]() -> QList<MailEntity> {
    for (const MailEntity &row : MailListController::getMails(list_->lists()))
      if (row.threadId() == conversation)
        return {row};
    return {};
  };
  const struct {
    const char *name;
    std::function<QCoro::Task<void>(QList<MailEntity>)> act;
  } cases[] = {
      {"archive", [](auto m) { return MailAction::archive(m); }},
      {"trash", [](auto m) { return MailAction::trash(m); }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    undo_ = nullptr;
    const int place = rowOf(conversation);
    ASSERT_GE(place, 0);
    ASSERT_EQ(faceOf(), QStringLiteral("o_0119_01"));
    // As the list's swipe and keys hand it on: the row itself.
    awaitTask(c.act(rowNow()));
    EXPECT_EQ(rowOf(conversation), -1);
    show("SENT");
    EXPECT_EQ(faceOf(), QStringLiteral("o_0119_02")) << "the own reply stays in Sent";
    show("INBOX");
    ASSERT_TRUE(undo_);
    undo_();
    EXPECT_TRUE(QTest::qWaitFor([&] { return rowOf(conversation) == place; }));
    EXPECT_EQ(faceOf(), QStringLiteral("o_0119_01"));
    for (const MailEntity &mail : threadOf(conversation))
      if (mail.id() == QStringLiteral("o_0119_02")) {
        EXPECT_FALSE(mail.labelIds().value_or(QStringList()).contains(QStringLiteral("INBOX")));
      }
    show("SENT");
    EXPECT_EQ(faceOf(), QStringLiteral("o_0119_02"));
    show("INBOX");
  }
  EXPECT_EQ(source_->calls, 0);
}

// The sample drafts open in the compose window as drafts (their message id
// stands for the draft id), and one discarded there stays gone for the run.
TEST_F(SignedOutChange, SampleDraftsOpenAsDraftsAndADiscardedOneIsGone) {
  std::vector<MailEditValues> opened;
  mailActionServices().showCompose = [&](const MailEditValues &values) { opened.push_back(values); };
  show("DRAFT");
  const QList<MailEntity> drafts = MailListController::getMails(list_->lists());
  QStringList subjects;
  for (const MailEntity &draft : drafts) {
    EXPECT_EQ(draft.draftId(), draft.id());
    MailAction::openDraft(draft, false);
    subjects << draft.subject().value_or(QString());
  }
  ASSERT_EQ(opened.size(), 2u);
  QStringList openedSubjects;
  for (const MailEditValues &values : opened) {
    openedSubjects << values.subject.value_or(QString());
    EXPECT_TRUE(values.draftId.has_value());
    EXPECT_EQ(values.draftId, values.prevMessageId);
  }
  EXPECT_EQ(openedSubjects, subjects);
  EXPECT_TRUE(subjects.contains(QStringLiteral("Offsite agenda")));

  // The window's Discard Draft names the draft by its id and sender.
  MailEntityFields discard;
  discard.type = MailEntityType::microsoft;
  discard.hostEmail = outlook;
  discard.draftId = QStringLiteral("o_0111_05");
  awaitTask(MailAction::removeDarft(MailEntity(discard)));
  EXPECT_EQ(rowOf(QStringLiteral("o_conv_draft")), -1);
  show("INBOX");
  show("DRAFT");
  EXPECT_EQ(rowOf(QStringLiteral("o_conv_draft")), -1);
  EXPECT_GE(rowOf(QStringLiteral("m_0114_04")), 0);
  EXPECT_EQ(source_->calls, 0);
}

// Signed out, a draft the compose window saved and closed with the close
// button (which keeps it out of the banner) is listed under Drafts of its
// account with the rest, opens from there with its text, is listed once
// however often it is saved, and leaves the list when discarded.
TEST_F(SignedOutChange, ADraftSavedThisRunIsListedUnderDraftsOpensAndGoesWhenDiscarded) {
  MailActionServices &s = mailActionServices();
  s.afterFrame = [](std::function<void()> fn) { fn(); };
  s.createMailList = [this] { return list_.get(); };
  s.createDrafts = [] { return nullptr; };
  s.createLabelList = [] { return nullptr; };
  s.drafts = [] { return nullptr; };
  std::vector<MailEditValues> opened;
  s.showCompose = [&](const MailEditValues &values) { opened.push_back(values); };

  const auto save = [](MailEntityType type, const QString &host, const std::optional<QString> &threadId,
                       const std::optional<QString> &draftId, const QString &text) {
    mime::OutgoingMail outgoing;
    outgoing.from = MimeAddress{std::nullopt, host};
    outgoing.to = {MimeAddress{QStringLiteral("Bea"), QStringLiteral("bea@example.com")}};
    outgoing.subject = mime::encodeSubjectRfc2047(QStringLiteral("Lunch on Friday"));
    outgoing.html = QStringLiteral("<p>") + text + QStringLiteral("</p>");
    outgoing.attachments = {mime::OutgoingFile{QStringLiteral("menu.txt"), QStringLiteral("text/plain"),
                                               QString(), QByteArrayLiteral("soup, salad")}};
    ComposedMail composed{
        .draftId = draftId,
        .account = MailUserEntity{host, std::nullopt, std::nullopt},
        .type = type,
        .messageId = QStringLiteral("composed-") + host,
        .mime = mime::buildMessage(outgoing),
        .subject = QStringLiteral("Lunch on Friday"),
        .threadId = threadId,
        .draftHtml = outgoing.html,
        // As typed: the MIME text leaves out what is no address.
        .draftRecipients =
            MailDraftRecipients{
                {MailUserEntity{QStringLiteral("bea@example.com"), QStringLiteral("Bea"), std::nullopt},
                 MailUserEntity{QStringLiteral("bea at work"), std::nullopt, std::nullopt}},
                {},
                {}},
        .title = QStringLiteral("Reply to Bea")};
    std::optional<MailEntity> saved;
    bool done = false;
    MailAction::saveDarft(MailEntity::fromComposed(composed), false, [&](const std::optional<MailEntity> &m) {
      saved = m;
      done = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }));
    return saved;
  };
  const auto draftRows = [&](const QString &host) {
    QList<MailEntity> out;
    for (const MailEntity &row : MailListController::getMails(list_->lists()))
      if (row.hostEmail() == host && row.draftId() && row.draftId()->startsWith(QLatin1String("local-")))
        out << row;
    return out;
  };

  const struct {
    const char *name;
    MailEntityType type;
    QString host;
    // A reply's draft belongs to the sample conversation it answers.
    std::optional<QString> threadId;
  } cases[] = {{"gmail", MailEntityType::google, gmail, std::nullopt},
               {"outlook", MailEntityType::microsoft, outlook, std::nullopt},
               {"gmail reply", MailEntityType::google, gmail, QStringLiteral("m_0120_01")},
               {"outlook reply", MailEntityType::microsoft, outlook, QStringLiteral("o_conv_budget")}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    show("DRAFT");
    const int before = int(MailListController::getMails(list_->lists()).size());
    opened.clear();

    const std::optional<MailEntity> saved =
        save(c.type, c.host, c.threadId, std::nullopt, QStringLiteral("See you at noon"));
    ASSERT_TRUE(saved && saved->draftId());
    // The file the window attached comes back with the draft, bytes and
    // all: from the banner's record and from the listed row alike.
    const auto expectTheFile = [](const MailEditValues &values, const char *where) {
      ASSERT_EQ(values.attachments.size(), 1u) << where;
      EXPECT_EQ(values.attachments[0].name, QStringLiteral("menu.txt")) << where;
      EXPECT_EQ(values.attachments[0].data, QByteArrayLiteral("soup, salad")) << where;
    };
    expectTheFile(MailAction::draftValuesOf(*saved, true), "the banner's record");
    // Listed at once, and again when the list is built anew for the label.
    show("INBOX");
    EXPECT_TRUE(draftRows(c.host).isEmpty()) << "a draft is no inbox mail";
    show("DRAFT");
    ASSERT_EQ(draftRows(c.host).size(), 1);
    EXPECT_EQ(int(MailListController::getMails(list_->lists()).size()), before + 1);
    const MailEntity row = draftRows(c.host).first();
    EXPECT_EQ(row.draftId(), saved->draftId());
    EXPECT_TRUE(row.isDraft());
    EXPECT_EQ(row.subject(), QStringLiteral("Lunch on Friday"));
    // The list screen opens a row with the record's own text.
    EXPECT_TRUE(row.html().value_or(QString()).contains(QLatin1String("See you at noon")));
    EXPECT_EQ(MailListController::getMails(list_->lists()).first().draftId(), saved->draftId())
        << "the newest draft heads the list";

    MailAction::openDraft(row, false);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].draftId, saved->draftId());
    EXPECT_EQ(opened[0].threadId, c.threadId.value_or(*saved->draftId()));
    EXPECT_EQ(opened[0].subject, QStringLiteral("Lunch on Friday"));
    EXPECT_TRUE(opened[0].bodyHtml.value_or(QString()).contains(QLatin1String("See you at noon")));
    ASSERT_EQ(opened[0].to.size(), 2u);
    EXPECT_EQ(opened[0].to[0].address, QStringLiteral("bea@example.com"));
    EXPECT_EQ(opened[0].to[1].address, QStringLiteral("bea at work"));
    EXPECT_EQ(opened[0].viewTitle, QStringLiteral("Reply to Bea"));
    expectTheFile(opened[0], "the listed row");

    // Saved again from the window it opened in: still one row, as saved last.
    save(c.type, c.host, c.threadId, saved->draftId(), QStringLiteral("See you at one"));
    ASSERT_EQ(draftRows(c.host).size(), 1);
    EXPECT_TRUE(
        draftRows(c.host).first().html().value_or(QString()).contains(QLatin1String("See you at one")));

    // Discard Draft names it by its id and sender.
    MailEntityFields discard;
    discard.type = c.type;
    discard.hostEmail = c.host;
    discard.draftId = saved->draftId();
    awaitTask(MailAction::removeDarft(MailEntity(discard)));
    EXPECT_TRUE(draftRows(c.host).isEmpty());
    show("INBOX");
    show("DRAFT");
    EXPECT_TRUE(draftRows(c.host).isEmpty());
    EXPECT_EQ(int(MailListController::getMails(list_->lists()).size()), before);
  }
  EXPECT_EQ(source_->calls, 0);
}

// Signed out, a search looks through the sample mailbox of the label shown
// (every word, any letter case, subject, text, names and addresses), and
// leaving it brings the whole list back.
TEST_F(SignedOutChange, SearchFindsSampleMailsAndLeavingItShowsTheListAgain) {
  const int all = int(MailListController::getMails(list_->lists()).size());
  ASSERT_GT(all, 3);
  const struct {
    const char *query;
    QStringList threads;
  } cases[] = {
      // The budget conversation, and the mail that speaks of the budget.
      {"BUDGET", {"o_conv_budget", "m_0908_07"}},
      {"budget nobody-writes-this", {}},
      {"", {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.query);
    list_->setIsSearch(true);
    awaitTask(list_->search(std::nullopt, QStringLiteral("INBOX"), false, QString::fromLatin1(c.query)));
    QStringList found;
    // As the list screen shows it: a signed-out answer spans every folder.
    for (const MailEntity &row : MailDisplayList::compute(list_->lists(), list_->shownLabel(), std::nullopt,
                                                          MailDateShift::current()))
      found << row.threadId().value_or(QString());
    if (*c.query)
      EXPECT_EQ(found, c.threads);
    else
      EXPECT_EQ(found.size(), all) << "an empty query keeps every thread";
    EXPECT_EQ(mailListSuccessListener().value(), std::optional<bool>(true));
    list_->setIsSearch(false);
    awaitTask(list_->loadLocal(QStringLiteral("INBOX")));
    EXPECT_EQ(int(MailListController::getMails(list_->lists()).size()), all);
  }
  EXPECT_EQ(source_->calls, 0);
}

// The signed-out counters count the sample mailbox, as an account's would:
// the side bar shows its two unread inbox mails.
TEST(SignedOutLabels, EverySampleAccountHasTheStandardLabelsCountedAndNothingIsCached) {
  auto source = std::make_shared<Untouchable>();
  auto repository =
      std::make_shared<MailRepository>(MailRepository::Sources{{DatasourceType::google, source},
                                                               {DatasourceType::microsoft, source},
                                                               {DatasourceType::localStore, source}});
  MailLabelListEnv env;
  env.signedIn = [] { return false; };
  env.preferences = [] {
    LocalPrefEntity pref;
    OAuthEntity g;
    g.email = gmail;
    g.type = OAuthType::google;
    OAuthEntity m;
    m.email = outlook;
    m.type = OAuthType::microsoft;
    pref.mailOAuths = QList<OAuthEntity>{g, m};
    return std::optional<LocalPrefEntity>(pref);
  };
  MailLabelListController labels(repository, env);
  QTest::qWait(10);
  const MailLabelMap map = labels.labels();
  ASSERT_EQ(map.keys(), (QStringList{outlook, gmail})); // in key order
  // Per account and label: messages carrying it, and the unread ones.
  const std::map<QString, std::map<QString, std::pair<int, int>>> expected{
      {gmail,
       {{"INBOX", {7, 1}},
        {"STARRED", {1, 0}},
        {"UNREAD", {2, 2}},
        {"DRAFT", {1, 0}},
        {"ARCHIVE", {0, 0}},
        {"SENT", {1, 0}},
        {"SPAM", {1, 1}},
        {"TRASH", {1, 0}}}},
      {outlook,
       {{"INBOX", {4, 1}},
        {"STARRED", {1, 0}},
        {"UNREAD", {1, 1}},
        {"DRAFT", {1, 0}},
        {"ARCHIVE", {0, 0}},
        {"SENT", {1, 0}},
        // The junk folder files its mail under Spam alone.
        {"SPAM", {1, 0}},
        {"TRASH", {1, 0}}}},
  };
  int inboxUnread = 0;
  for (const QString &account : map.keys()) {
    SCOPED_TRACE(account.toStdString());
    QStringList ids;
    for (const MailLabelEntity &label : map.value(account)) {
      const QString id = label.id().value_or(QString());
      ids << id;
      const std::pair<int, int> counts = expected.at(account).at(id);
      EXPECT_EQ(label.total(), counts.first) << id.toStdString();
      EXPECT_EQ(label.unread(), counts.second) << id.toStdString();
      if (id == QLatin1String("INBOX"))
        inboxUnread += int(label.unread());
    }
    EXPECT_EQ(ids, (QStringList{"INBOX", "STARRED", "UNREAD", "DRAFT", "ARCHIVE", "SENT", "SPAM", "TRASH"}));
  }
  EXPECT_EQ(inboxUnread, 2);
  EXPECT_EQ(source->calls, 0);
}

// The sample inbox shows what a mail can hold: a file (and every sample
// that speaks of one has it), an answer over a quoted question, a picture in
// the text and a picture on a server. No sample names a server that could
// answer: remote addresses are .invalid or this machine.
TEST(SampleMails, HoldAFileAQuoteAPictureAndARemotePicture) {
  const MailPageMap pages = sampleMailPages(QStringLiteral("INBOX"));
  std::map<QString, MailEntity> byId;
  for (const MailFetchResultEntity &page : pages)
    for (const MailEntity &row : page.messages)
      for (const MailEntity &mail : row.threads().value_or(QList<MailEntity>{row}))
        byId.insert_or_assign(mail.id().value_or(QString()), mail);
  ASSERT_TRUE(byId.count(QStringLiteral("m_0908_08")));
  ASSERT_TRUE(byId.count(QStringLiteral("m_0905_11")));
  ASSERT_TRUE(byId.count(QStringLiteral("o_0903_08")));

  QStringList files;
  for (const MailFileEntity &f : byId.at(QStringLiteral("m_0908_08")).getAttachments())
    files << f.name;
  EXPECT_EQ(files, QStringList{QStringLiteral("Pilot contract v2.pdf")});

  const QString reply = byId.at(QStringLiteral("m_0905_11")).html().value_or(QString());
  EXPECT_TRUE(reply.contains(QStringLiteral("<img src=\"data:image/png;base64,")));
  const EmailContent split = extractQuotedHtml(reply);
  EXPECT_TRUE(split.quoted.contains(QStringLiteral("Could you send a picture")));
  EXPECT_FALSE(split.main.contains(QStringLiteral("Could you send a picture")));

  static const QRegularExpression remote(QStringLiteral("(?:src|href)=\"(https?://[^/\"]+)"));
  int remotes = 0;
  for (const auto &[id, mail] : byId) {
    const QString html = mail.html().value_or(QString());
    for (auto it = remote.globalMatch(html); it.hasNext();) {
      const QUrl at(it.next().captured(1));
      ++remotes;
      EXPECT_TRUE(at.host().endsWith(QStringLiteral(".invalid")) || at.host() == QStringLiteral("127.0.0.1"))
          << at.toString().toStdString();
    }
    if (html.contains(QStringLiteral("Attached is"), Qt::CaseInsensitive)) {
      EXPECT_FALSE(mail.getAttachments().isEmpty()) << id.toStdString();
    }
  }
  EXPECT_GE(remotes, 1);
}

// Shifted towards today, every sample mail lands in the past at its own
// time: a sample written later than the shift's base would be cut to "now",
// and every such mail would show the moment the tab was opened.
TEST(SampleMails, AreAllDatedBeforeNowOnceShifted) {
  const MailDateShift shift = MailDateShift::current();
  const QDateTime now = QDateTime::currentDateTime();
  int seen = 0;
  for (const char *label : {"INBOX", "SENT", "DRAFT", "SPAM", "TRASH", "CATEGORY_UPDATES"})
    for (const MailFetchResultEntity &page : sampleMailPages(QString::fromLatin1(label)))
      for (const MailEntity &row : page.messages)
        for (const MailEntity &mail : row.threads().value_or(QList<MailEntity>{row})) {
          const std::optional<QDateTime> at = mail.date(shift);
          ASSERT_TRUE(at) << mail.id().value_or(QString()).toStdString();
          EXPECT_LT(*at, now.addSecs(-60)) << mail.id().value_or(QString()).toStdString();
          ++seen;
        }
  EXPECT_GT(seen, 10);
}

struct ThreadCase {
  MailEntityType type;
  const char *threadId;
  QStringList messageIds; // oldest first
};

class SignedOutThread : public ::testing::TestWithParam<ThreadCase> {};

TEST_P(SignedOutThread, TheSelectedSampleThreadLoadsFromTheAssets) {
  const ThreadCase &c = GetParam();
  auto source = std::make_shared<Untouchable>();
  auto repository =
      std::make_shared<MailRepository>(MailRepository::Sources{{DatasourceType::google, source},
                                                               {DatasourceType::microsoft, source},
                                                               {DatasourceType::localStore, source}});
  MailSelectedEntity selected;
  selected.threadId = QString::fromLatin1(c.threadId);
  selected.hostEmail = c.type == MailEntityType::google ? gmail : outlook;
  selected.type = c.type;
  auto selection = std::make_shared<MailSelectedNotifier>(MailSelectedMap{{TabType::mail, selected}});
  MailThreadListEnv env;
  env.signedIn = [] { return false; };
  env.preferences = [] { return LocalPrefEntity(); };
  MailThreadListController thread(repository, TabType::mail, selection, env);
  QTest::qWait(10);
  QStringList ids;
  for (const MailEntity &mail : thread.mails()) {
    ids << mail.id().value_or(QString());
    EXPECT_EQ(mail.hostEmail(), *selected.hostEmail);
  }
  EXPECT_EQ(ids, c.messageIds);
  EXPECT_EQ(source->calls, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Threads, SignedOutThread,
    ::testing::Values(ThreadCase{MailEntityType::google, "m_0120_01", {"m_0120_01"}},
                      ThreadCase{MailEntityType::google, "m_0118_02", {"m_0118_02a", "m_0118_02b"}},
                      ThreadCase{MailEntityType::microsoft, "o_conv_budget", {"o_0119_01", "o_0119_02"}},
                      ThreadCase{MailEntityType::google, "unknown", {}},
                      // Not a plain id: never turned into a path.
                      ThreadCase{MailEntityType::google, "../gmail/threads/m_0120_01", {}},
                      ThreadCase{MailEntityType::microsoft, "o_conv_budget/../o_conv_budget", {}}));

// Mail taken out of the inbox is found again: under Archive and All Mail,
// from where it goes back to the inbox. All Mail leaves out spam and trash.
TEST_F(SignedOutChange, ArchivedMailIsListedUnderArchiveAndAllMailAndMovesBackToTheInbox) {
  show("ARCHIVE");
  // The newsletter the sample files out of the inbox, and nothing else yet.
  EXPECT_EQ(rowOf(QStringLiteral("m_0115_03")), 0);
  EXPECT_EQ(int(MailListController::getMails(list_->lists()).size()), 1);
  show("ALL");
  for (const char *gone : {"m_0112_05", "m_0110_06", "o_conv_junk", "o_conv_deleted"})
    EXPECT_EQ(rowOf(QString::fromLatin1(gone)), -1) << gone;
  for (const char *kept : {"m_0120_01", "m_0115_03", "m_0114_04", "o_conv_budget", "o_conv_draft"})
    EXPECT_GE(rowOf(QString::fromLatin1(kept)), 0) << kept;

  const struct { const char *thread; } cases[] = {{"m_0909_10"}, {"o_conv_budget"}, {"m_0118_02"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.thread);
    const QString id = QString::fromLatin1(c.thread);
    show("INBOX");
    const QList<MailEntity> thread = threadOf(id);
    ASSERT_FALSE(thread.isEmpty());
    awaitTask(MailAction::archive(thread));
    EXPECT_EQ(rowOf(id), -1);
    for (const char *label : {"ARCHIVE", "ALL"}) {
      show(label);
      EXPECT_GE(rowOf(id), 0) << label;
    }
    // The user's own reply in the thread stays under Sent, not Archive.
    show("ARCHIVE");
    for (const MailEntity &row : MailListController::getMails(list_->lists())) {
      if (row.threadId() == id) {
        EXPECT_FALSE(row.isSent());
      }
    }
    awaitTask(MailAction::unarchive(threadOf(id)));
    EXPECT_EQ(rowOf(id), -1) << "back in the inbox, out of Archive";
    show("INBOX");
    EXPECT_GE(rowOf(id), 0);
  }
  EXPECT_EQ(source_->calls, 0);
}

// The signed-out search reads the whole sample mailbox: mail that left the
// inbox, spam, and what the user sent.
class SignedOutSend : public SignedOutChange {
protected:
  SignedOutSend() {
    auto repository =
        std::make_shared<MailRepository>(MailRepository::Sources{{DatasourceType::google, source_},
                                                                 {DatasourceType::microsoft, source_},
                                                                 {DatasourceType::localStore, source_}});
    MailListEnv env = signedOutEnv();
    env.sleep = [](qint64) -> QCoro::Task<void> { co_return; };
    env.sampleEdits = edits_;
    list_ = std::make_unique<MailListController>(repository, selection_, env);
    QTest::qWait(10);
  }
  // A reply from the sample Gmail account into a sample thread, as the
  // compose window hands it on: the account has no name.
  static MailEntity reply(const QString &threadId, const QString &html) {
    mime::OutgoingMail outgoing;
    outgoing.from = MimeAddress{std::nullopt, gmail};
    outgoing.to = {MimeAddress{QStringLiteral("Priya Nair"), QStringLiteral("priya@contoso.example")}};
    outgoing.subject = mime::encodeSubjectRfc2047(QStringLiteral("Re: Design review notes"));
    outgoing.html = html;
    ComposedMail composed{.account = MailUserEntity{gmail, std::nullopt, std::nullopt},
                          .type = MailEntityType::google,
                          .messageId = QStringLiteral("sent-reply-1"),
                          .mime = mime::buildMessage(outgoing),
                          .subject = QStringLiteral("Re: Design review notes"),
                          .threadId = threadId,
                          .draftHtml = html};
    return MailEntity::fromComposed(composed);
  }
  QStringList found(const char *query) {
    list_->setIsSearch(true);
    awaitTask(list_->search(std::nullopt, QStringLiteral("INBOX"), false, QString::fromLatin1(query)));
    QStringList out;
    for (const MailEntity &row : MailDisplayList::compute(list_->lists(), list_->shownLabel(), std::nullopt,
                                                          MailDateShift::current()))
      out << row.threadId().value_or(QString());
    list_->setIsSearch(false);
    awaitTask(list_->loadLocal(QStringLiteral("INBOX")));
    return out;
  }
  std::shared_ptr<SampleMailEdits> edits_ = std::make_shared<SampleMailEdits>();
};

TEST_F(SignedOutSend, SearchFindsMailInEveryFolderAndWhatWasSent) {
  awaitTask(MailAction::archive(threadOf(QStringLiteral("o_conv_budget"))));
  EXPECT_EQ(found("Q1"), QStringList{QStringLiteral("o_conv_budget")});
  EXPECT_EQ(found("selected prize"), QStringList{QStringLiteral("m_0112_05")}) << "spam";
  EXPECT_EQ(found("calmer calendars"), QStringList{QStringLiteral("m_0115_03")}) << "archived";
  EXPECT_TRUE(found("first reply").isEmpty());

  const MailEntity sent = reply(QStringLiteral("m_0118_02"), QStringLiteral("<p>first reply</p>"));
  const QByteArray mime = QByteArray::fromBase64(sent.gmailMessage()->raw->toLatin1());
  EXPECT_TRUE(awaitTask(list_->send(sent, mime, {})));
  EXPECT_EQ(found("first reply"), QStringList{QStringLiteral("m_0118_02")});
  EXPECT_EQ(source_->calls, 0);
}

// A sent reply joins its thread as it went out, named as the user's other
// mails are, and the rows of the thread follow it.
TEST_F(SignedOutSend, ASentReplyIsFiledInItsThreadUnderSentAndInTheInboxRow) {
  const QString threadId = QStringLiteral("m_0118_02");
  const QString html =
      QStringLiteral("<p>first reply</p><br><blockquote><p>Thanks Sam,</p><p>Priya</p></blockquote>");
  const auto rowIn = [&](const char *label) -> std::optional<MailEntity> {
    show(label);
    for (const MailEntity &row : MailListController::getMails(list_->lists()))
      if (row.threadId() == threadId)
        return row;
    return std::nullopt;
  };
  const std::optional<MailEntity> sentBefore = rowIn("SENT");
  ASSERT_TRUE(sentBefore);
  const qint64 before = sentBefore->threadLastDateIncludeSelf()->toMSecsSinceEpoch();

  const MailEntity sent = reply(threadId, html);
  EXPECT_TRUE(awaitTask(list_->send(sent, QByteArray::fromBase64(sent.gmailMessage()->raw->toLatin1()), {})));

  const std::optional<MailEntity> sentRow = rowIn("SENT");
  ASSERT_TRUE(sentRow);
  EXPECT_EQ(sentRow->id(), QStringLiteral("sent-reply-1")) << "the row is the newest sent mail";
  EXPECT_EQ(sentRow->threads()->size(), 3);
  EXPECT_GT(sentRow->threadLastDateIncludeSelf()->toMSecsSinceEpoch(), before);
  const std::optional<MailEntity> inboxRow = rowIn("INBOX");
  ASSERT_TRUE(inboxRow);
  EXPECT_EQ(inboxRow->threads()->size(), 3);
  EXPECT_GT(inboxRow->threadLastDate()->toMSecsSinceEpoch(), before);
  // The Inbox row still stands for Priya's mail (what archive moves), but
  // shows the reply's time and text, as the Sent row and a search do.
  EXPECT_EQ(inboxRow->id(), QStringLiteral("m_0118_02b"));
  EXPECT_EQ(inboxRow->latest().id(), QStringLiteral("sent-reply-1"));
  EXPECT_EQ(inboxRow->threadLastDate(), sentRow->threadLastDateIncludeSelf());
  EXPECT_TRUE(inboxRow->latest().snippet().value_or(QString()).simplified().startsWith(
      QStringLiteral("first reply")));

  const QList<MailEntity> thread = sampleThread(MailEntityType::google, threadId, gmail, edits_.get());
  ASSERT_EQ(thread.size(), 3);
  const MailEntity &last = thread.last();
  EXPECT_EQ(last.from()->name, QStringLiteral("Sam"));
  EXPECT_EQ(last.from()->address, gmail);
  EXPECT_TRUE(last.isSent());
  EXPECT_FALSE(last.draftId()) << "a sent mail does not open as a draft";
  EXPECT_TRUE(last.html()->contains(QStringLiteral("<blockquote>"))) << last.html()->toStdString();
  EXPECT_EQ(last.snippet().value_or(QString()).simplified(), QStringLiteral("first reply Thanks Sam, Priya"));

  // An Undo inside the window sends nothing and files nothing.
  const MailEntity undone = reply(threadId, QStringLiteral("<p>second thoughts</p>"));
  MailEntityFields fields = undone.fields();
  fields.gmailMessage->id = QStringLiteral("sent-reply-2");
  const MailEntity second(std::move(fields));
  const QByteArray mime = QByteArray::fromBase64(second.gmailMessage()->raw->toLatin1());
  awaitTask(list_->cancelSend(MailListController::outboxIdOf(second, mime)));
  awaitTask(list_->send(second, mime, {}));
  EXPECT_EQ(sampleThread(MailEntityType::google, threadId, gmail, edits_.get()).size(), 3);
  EXPECT_EQ(source_->calls, 0);
}

// A sample attachment opens and forwards signed out: its bytes come from the
// bundled sample file; an id with no file is left out, so the caller says
// it could not be had rather than attaching nothing.
TEST_F(SignedOutChange, SampleAttachmentsAreReadFromTheBundledFiles) {
  const QList<MailEntity> thread = threadOf(QStringLiteral("m_0908_08"));
  ASSERT_EQ(thread.size(), 1);
  const QList<MailFileEntity> files = thread.first().getAttachments();
  ASSERT_EQ(files.size(), 1);
  EXPECT_EQ(files.first().name, QStringLiteral("Pilot contract v2.pdf"));
  const QStringList ids{files.first().id, QStringLiteral("no-such-file"), QStringLiteral("../index.json")};

  const std::optional<QMap<QString, std::optional<QByteArray>>> forwarded =
      awaitTask(list_->fetchAttachments(ids, gmail, QStringLiteral("m_0908_08"), MailEntityType::google));
  ASSERT_TRUE(forwarded);
  EXPECT_EQ(forwarded->keys(), QStringList{files.first().id});
  const QByteArray bytes = forwarded->value(files.first().id).value_or(QByteArray());
  EXPECT_TRUE(bytes.startsWith("%PDF-")) << bytes.left(16).toStdString();

  auto repository =
      std::make_shared<MailRepository>(MailRepository::Sources{{DatasourceType::google, source_},
                                                               {DatasourceType::microsoft, source_},
                                                               {DatasourceType::localStore, source_}});
  MailThreadListEnv env;
  env.signedIn = [] { return false; };
  env.preferences = [] { return LocalPrefEntity(); };
  MailThreadListController opened(repository, TabType::mail, selection_, env);
  const auto fromThread = awaitTask(opened.fetchAttachments(ids, thread.first()));
  ASSERT_TRUE(fromThread.isRight());
  EXPECT_EQ(fromThread.value().keys(), QStringList{files.first().id});
  EXPECT_EQ(fromThread.value().value(files.first().id), std::optional<QByteArray>(bytes));
  EXPECT_EQ(source_->calls, 0);
}

TEST(SampleOutlookLabels, TheFirstMatchingRuleFilesTheMessage) {
  struct Case {
    const char *folder;
    std::optional<bool> read;
    const char *flag;
    QStringList labels;
  };
  const std::vector<Case> cases{
      {"drafts", false, "flagged", {"DRAFT"}},
      {"SentItems", false, nullptr, {"SENT"}},
      {"junkemail", true, nullptr, {"SPAM"}},
      {"deleteditems", false, "flagged", {"TRASH"}},
      {"inbox", false, "flagged", {"INBOX", "UNREAD"}},
      {"inbox", std::nullopt, "flagged", {"INBOX", "STARRED"}},
      {"inbox", true, "complete", {"INBOX"}},
      {nullptr, std::nullopt, nullptr, {"INBOX"}},
  };
  for (const Case &c : cases) {
    OutlookMailMessage message;
    if (c.folder)
      message.parentFolderId = QString::fromLatin1(c.folder);
    message.isRead = c.read;
    if (c.flag)
      message.flag = GraphFollowupFlag{QString::fromLatin1(c.flag), {}, {}, {}};
    SCOPED_TRACE(c.folder ? c.folder : "no folder");
    EXPECT_EQ(sampleOutlookLabels(message), c.labels);
  }
}

} // namespace mail_sample_test
} // namespace zarizo::test
