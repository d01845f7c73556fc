#include "features/mail/presentation/mail_attachment_widget.h"

#include <gtest/gtest.h>

using namespace zarizo;

namespace {

MailEntity mailWithId(bool withId) {
  MailEntityFields fields;
  fields.type = MailEntityType::microsoft;
  OutlookMailMessage message;
  if (withId)
    message.id = QStringLiteral("m1");
  fields.msMessage = message;
  return MailEntity(fields);
}

enum class Answer { bytes, noBytes, noController, never };

struct DownloadCase {
  const char *name;
  bool messageId;
  Answer answer;
  int taps;
  int fetches;
  int saves;
  int failures;
};

void PrintTo(const DownloadCase &c, std::ostream *os) {
  *os << c.name;
}

class AttachmentDownload : public ::testing::TestWithParam<DownloadCase> {};

TEST_P(AttachmentDownload, FetchesSavesOrSaysWhy) {
  const DownloadCase &c = GetParam();
  int fetches = 0, failures = 0;
  std::vector<std::pair<QByteArray, QString>> saved;
  MailAttachmentWidget::Services services;
  if (c.answer != Answer::noController)
    services.fetch = [&](const QStringList &ids, const MailEntity &, auto done) {
      ++fetches;
      EXPECT_EQ(ids, QStringList{QStringLiteral("att1")});
      if (c.answer == Answer::bytes)
        done({{QStringLiteral("att1"), QByteArray("PDF")}});
      else if (c.answer == Answer::noBytes)
        done({}); // a failed fetch answers with an empty map
    };
  services.save = [&](const QByteArray &bytes, const QString &name, std::function<void()> done) {
    saved.emplace_back(bytes, name);
    done();
  };
  services.fail = [&](const QString &) { ++failures; };
  MailAttachmentWidget chip(TabType::mail, mailWithId(c.messageId),
                            MailFileEntity{std::nullopt,
                                           QStringLiteral("report.pdf"),
                                           QStringLiteral("att1"),
                                           {},
                                           QStringLiteral("application/pdf")},
                            Qt::lightGray, services);
  for (int i = 0; i < c.taps; ++i)
    chip.download();
  EXPECT_EQ(fetches, c.fetches) << c.name;
  EXPECT_EQ(int(saved.size()), c.saves) << c.name;
  if (c.saves) {
    EXPECT_EQ(saved.front(), std::make_pair(QByteArray("PDF"), QStringLiteral("report.pdf")));
  }
  EXPECT_EQ(failures, c.failures) << c.name;
  EXPECT_EQ(chip.downloading(), c.answer == Answer::never && c.messageId) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AttachmentDownload,
    ::testing::Values(DownloadCase{"saved", true, Answer::bytes, 1, 1, 1, 0},
                      DownloadCase{"failed_fetch_is_told", true, Answer::noBytes, 1, 1, 0, 1},
                      DownloadCase{"no_thread_controller_is_told", true, Answer::noController, 1, 0, 0, 1},
                      DownloadCase{"no_message_id_does_nothing", false, Answer::bytes, 1, 0, 0, 0},
                      DownloadCase{"second_tap_while_running", true, Answer::never, 2, 1, 0, 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(AttachmentChip, ALongNameIsCutAndTold) {
  for (const auto &[name, overflows] :
       {std::pair{QStringLiteral("a.pdf"), false},
        std::pair{QStringLiteral("quarterly-report-final-final-v7-signed.pdf"), true}}) {
    MailAttachmentWidget chip(TabType::mail, mailWithId(true),
                              MailFileEntity{std::nullopt, name, QStringLiteral("x"), {}, {}}, Qt::lightGray,
                              {});
    chip.show();
    EXPECT_EQ(chip.nameOverflows(), overflows) << name.toStdString();
    EXPECT_EQ(chip.size(), QSize(180, 38));
  }
}

} // namespace
