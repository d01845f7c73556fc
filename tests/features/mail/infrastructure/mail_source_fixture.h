#pragma once

#include "features/mail/infrastructure/google_mail_datasource.h"
#include "features/mail/infrastructure/mail_api_access.h"
#include "features/mail/infrastructure/microsoft_mail_datasource.h"
#include "support/await_task.h"
#include "support/fake_http_server.h"
#include "support/fake_providers/fake_mailboxes.h"
#include "support/print_qstring.h"

#include <QNetworkAccessManager>

#include <gtest/gtest.h>

namespace zarizo::test {

inline QCoro::Task<Result<QString>> fakeMailToken(OAuthEntity account) {
  co_return Result<QString>(QStringLiteral("token-") + account.email);
}

inline OAuthEntity mailAccount(const QString &email, OAuthType type) {
  OAuthEntity account;
  account.email = email;
  account.type = type;
  return account;
}

inline QStringList idsOf(const MailFetchResultEntity &page) {
  QStringList out;
  for (const MailEntity &mail : page.messages)
    out << mail.id().value_or(QString());
  return out;
}

// The fake providers and two accounts of each kind: a@gmail.com and
// b@gmail.com on Gmail, c@outlook.com and d@outlook.com on Graph.
class MailSourceTest : public ::testing::Test {
protected:
  MailSourceTest() : providers_(server_) {
    access_.network = &network_;
    access_.endpoints.googleApi = server_.url();
    access_.endpoints.microsoftGraph = server_.url();
    access_.googleHosts = CredentialHosts({server_.url()});
    access_.microsoftHosts = CredentialHosts({server_.url()});
    access_.accessToken = &fakeMailToken;
    access_.grantChecked = [this](const OAuthEntity &account, bool broken) {
      grantReports_.push_back({account.email, broken});
    };
    access_.labels = [this] { return labels_; };
    access_.gmailWatchTopic = QStringLiteral("projects/zarizo-test/topics/gmail");
    access_.graphMailNotificationUrl = QStringLiteral("https://hooks.example.test/graph-mail");
    access_.pushRegistry = std::make_shared<CalendarPushRegistry>();
    pref_.mailOAuths = QList<OAuthEntity>{mailAccount(QStringLiteral("a@gmail.com"), OAuthType::google),
                                          mailAccount(QStringLiteral("c@outlook.com"), OAuthType::microsoft),
                                          mailAccount(QStringLiteral("b@gmail.com"), OAuthType::google),
                                          mailAccount(QStringLiteral("d@outlook.com"), OAuthType::microsoft)};
    providers_.gmail.insert(QStringLiteral("a@gmail.com"), FakeGmailAccount());
    providers_.gmail.insert(QStringLiteral("b@gmail.com"), FakeGmailAccount());
    providers_.graph.insert(QStringLiteral("c@outlook.com"), FakeMailProviders::graphMailbox());
    providers_.graph.insert(QStringLiteral("d@outlook.com"), FakeMailProviders::graphMailbox());
  }

  GoogleMailDatasource gmailSource() const { return GoogleMailDatasource(access_); }
  MicrosoftMailDatasource graphSource() const { return MicrosoftMailDatasource(access_); }

  MailListQuery query(std::optional<QString> labelId) const {
    MailListQuery q;
    q.labelId = std::move(labelId);
    q.pref = pref_;
    return q;
  }

  // A listed-looking mail of one account, by its message (and thread) id.
  static MailEntity gmailMail(const QString &email, const QString &id, const QString &threadId) {
    MailEntityFields fields;
    fields.gmailMessage = GmailMessage::fromJson(JsonView(FakeMailProviders::gmailMessage(id, threadId, {})));
    fields.type = MailEntityType::google;
    fields.hostEmail = email;
    return MailEntity(fields);
  }
  static MailEntity graphMail(const QString &email, const QString &id) {
    MailEntityFields fields;
    fields.msMessage = OutlookMailMessage::fromJson(JsonView(
        FakeMailProviders::graphMessage(id, QStringLiteral("conv-") + id, QStringLiteral("id-inbox"))));
    fields.type = MailEntityType::microsoft;
    fields.hostEmail = email;
    return MailEntity(fields);
  }

  QNetworkAccessManager network_;
  FakeHttpServer server_;
  FakeMailProviders providers_;
  MailApiAccess access_;
  LocalPrefEntity pref_;
  MailLabelMap labels_;
  std::vector<std::pair<QString, bool>> grantReports_;
};

} // namespace zarizo::test
