// The list screen's work on a long day: 5,000 rows of three mail accounts
// and two chat workspaces under 20 page separators, filtered, grouped by
// section, page and thread, the AI section picked and sorted, and the
// navigation order built.

#include "features/inbox/presentation/inbox_list_model.h"

#include <QApplication>

#include "widget_bench_main.h"
#include <benchmark/benchmark.h>

namespace zarizo {
namespace {

const QDate kDay(2026, 12, 15);

// Two rows in three are mails and the third is a chat message: 3,334 mails and 1,666 messages,
// interleaved over the whole day and built from the newest to the oldest.
InboxFetchListEntity longDay() {
  InboxFetchListEntity day;
  const QDateTime start(kDay, QTime(0, 0), Qt::LocalTime);
  const QString accounts[] = {QStringLiteral("ada@example.com"), QStringLiteral("ada@work.example"),
                              QStringLiteral("ada@club.example")};
  for (int i = 0; i < 5000; ++i) {
    // Rows carry their instants in UTC, as the controller builds them.
    const QDateTime at = start.addSecs(86399 - i * 17).toUTC();
    InboxEntity item;
    if (i % 3 != 2) {
      LinkedMailEntity mail;
      mail.hostMail = accounts[i % 3];
      mail.messageId = QStringLiteral("m%1").arg(i);
      // Four neighbouring rows share a thread number, but the chat rows among them take none, so a
      // number covers two or three mails: rows 0, 1 and 3 carry t0, rows 9 and 10 carry t2.
      mail.threadId = QStringLiteral("t%1").arg(i / 4);
      mail.date = at;
      mail.labelIds = QStringList{QStringLiteral("INBOX")};
      item.id = inbox_ids::mailRowId(MailEntityType::google, mail.hostMail, mail.messageId);
      item.linkedMail = std::move(mail);
    } else {
      LinkedMessageEntity m;
      m.teamId = i % 2 ? QStringLiteral("T1") : QStringLiteral("T2");
      // Only indexes 2, 5, 8, 11 and so on get here, so just four channels occur: C5 and C11 in
      // T1, C2 and C8 in T2. By the same arithmetic the direct messages are exactly those of C8.
      m.channelId = QStringLiteral("C%1").arg(i % 12);
      m.messageId = QStringLiteral("%1.000100").arg(1765000000 + i);
      m.date = at;
      m.isDm = i % 4 == 0;
      m.isUserTagged = true;
      item.id = inbox_ids::messageRowId(m.teamId, m.channelId, m.messageId);
      item.linkedMessage = std::move(m);
    }
    item.title = QStringLiteral("row %1").arg(i);
    InboxConfigEntity c;
    c.id = QStringLiteral("u_%1").arg(i);
    c.userId = QStringLiteral("u");
    c.dateTime = at;
    item.config = c;
    day.inboxes.push_back(std::move(item));
  }
  // One separator every 72 minutes, from 22:48 back to midnight, in the same newest-first order as
  // the rows. About 254 rows lie between two of them.
  for (int s = 0; s < 20; ++s)
    day.separator.push_back(start.addSecs(86400 - (s + 1) * 4320));
  return day;
}

void BM_GroupSuggestAndOrderALongDay(benchmark::State &state) {
  InboxListController::Services services;
  services.isSignedIn = [] { return false; };
  InboxListController controller(std::move(services));
  controller.setCurrent(kDay, std::nullopt);
  InboxFetchListEntity day = longDay();
  std::vector<InboxSuggestionEntity> triage;
  const InboxSuggestionReason reasons[] = {InboxSuggestionReason::urgent, InboxSuggestionReason::important,
                                           InboxSuggestionReason::action_required,
                                           InboxSuggestionReason::need_review, InboxSuggestionReason::none};
  // Every fifth row gets a suggestion, 1,000 in all, and the reasons take turns, 200 of each. Row
  // 35 is the eighth one picked: 7 % 5 = 2, action_required.
  for (size_t i = 0; i < day.inboxes.size(); i += 5) {
    InboxSuggestionEntity s;
    s.id = day.inboxes[i].id;
    s.reason = reasons[(i / 5) % 5];
    s.target_date = day.inboxes[i].inboxDatetime().addSecs(3600);
    triage.push_back(std::move(s));
  }
  controller.mergeSuggestions(triage);
  controller.updateState(day, std::nullopt, kDay, true, true);
  InboxListModel::Services m;
  m.controller = [&controller] { return &controller; };
  m.suggestionSort = [] { return InboxSuggestionSortType::importance; };
  // The model reaches the controller through a reference captured above, so the controller is
  // declared first and outlives it.
  InboxListModel model(std::move(m));
  // The controller is not touched in the loop, so each pass works on the same rows.
  for (auto _ : state) {
    model.getInboxes();
    const auto &order = model.navigation();
    benchmark::DoNotOptimize(order.data());
  }
}

BENCHMARK(BM_GroupSuggestAndOrderALongDay)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace
} // namespace zarizo

int main(int argc, char **argv) {
  return zarizo::runWidgetBenchmarks(argc, argv);
}
