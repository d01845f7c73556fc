// A busy day: 2,000 mails of three accounts and 1,000 chat messages merged
// into the rows already shown, each given its triage, and published.

#include "features/inbox/application/inbox_list_controller.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace zarizo {
namespace {

const QDate kDay(2026, 12, 15);

// Ids depend on the index alone, so busyDay(0) and busyDay(1) describe the same 3,000 rows. Only
// the mails' times differ between them, which makes the second call an update of rows already held
// and not a set of new ones.
InboxFetchListEntity busyDay(int minuteShift) {
  InboxFetchListEntity day;
  const QDateTime start(kDay, QTime(0, 0), Qt::LocalTime);
  const QString accounts[] = {QStringLiteral("ada@example.com"), QStringLiteral("ada@work.example"),
                              QStringLiteral("ada@club.example")};
  for (int i = 0; i < 2000; ++i) {
    LinkedMailEntity mail;
    mail.title = QStringLiteral("Subject %1").arg(i);
    mail.hostMail = accounts[i % 3];
    mail.fromName = QStringLiteral("Sender %1").arg(i % 50);
    mail.messageId = QStringLiteral("m%1").arg(i);
    mail.threadId = QStringLiteral("t%1").arg(i / 3);
    // Mails are 40 seconds apart, the last at 22:12:40, so a shift of one minute keeps every mail
    // on kDay.
    mail.date = start.addSecs(i * 40 + minuteShift * 60);
    mail.labelIds = QStringList{QStringLiteral("INBOX"), QStringLiteral("UNREAD")};
    InboxEntity item;
    item.id = inbox_ids::mailRowId(MailEntityType::google, mail.hostMail, mail.messageId);
    item.title = mail.title;
    item.description = QStringLiteral("A snippet of mail %1").arg(i);
    InboxConfigEntity c;
    c.id = inbox_ids::mailConfigId(QStringLiteral("u"), MailEntityType::google, mail.messageId);
    c.userId = QStringLiteral("u");
    c.dateTime = mail.date;
    // A shift of 1 moves the mail by 60 seconds and its update stamp by one more, so the second
    // version is stamped 61 seconds after the first.
    c.updatedAt = mail.date.addSecs(minuteShift);
    item.config = c;
    // Moved only now, since the id, the title and the config above are read from it.
    item.linkedMail = std::move(mail);
    day.inboxes.push_back(std::move(item));
  }
  for (int i = 0; i < 1000; ++i) {
    LinkedMessageEntity m;
    m.teamId = QStringLiteral("T1");
    m.channelId = QStringLiteral("C%1").arg(i % 20);
    m.userId = QStringLiteral("U%1").arg(i % 30);
    // Padded to six digits so all ids have the same length: i = 7 gives "1765000007.000100".
    m.messageId = QStringLiteral("1765%1.000100").arg(i, 6, 10, QLatin1Char('0'));
    m.threadId = m.messageId;
    m.userName = QStringLiteral("user");
    m.channelName = QStringLiteral("general");
    m.date = start.addSecs(i * 80);
    InboxEntity item;
    item.id = inbox_ids::messageRowId(m.teamId, m.channelId, m.messageId);
    item.title = QStringLiteral("message %1").arg(i);
    item.linkedMessage = std::move(m);
    day.inboxes.push_back(std::move(item));
  }
  return day;
}

void BM_MergeAndPublishABusyDay(benchmark::State &state) {
  InboxListController controller(InboxListController::Services{nullptr, [] { return false; }, {}, {}});
  controller.setCurrent(kDay, std::nullopt);
  InboxFetchListEntity first = busyDay(0);
  std::vector<InboxSuggestionEntity> triage;
  // Each row gets a suggestion, matched to it by id.
  for (const InboxEntity &row : first.inboxes) {
    InboxSuggestionEntity s;
    s.id = row.id;
    s.reason = InboxSuggestionReason::action_required;
    triage.push_back(std::move(s));
  }
  controller.mergeSuggestions(triage);
  // Puts the first version in place before the clock starts, so the loop merges into a filled
  // list.
  controller.updateState(first, std::nullopt, kDay);
  // Built outside the loop, so making 3,000 rows is not timed.
  const InboxFetchListEntity next = busyDay(1);
  for (auto _ : state) {
    controller.updateState(next, std::nullopt, kDay);
    benchmark::DoNotOptimize(controller.rows().data());
  }
}

BENCHMARK(BM_MergeAndPublishABusyDay)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace
} // namespace zarizo

int main(int argc, char **argv) {
  // Created before the benchmark reads the arguments: Qt takes out the ones it knows and leaves
  // the rest.
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
