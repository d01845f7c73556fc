#include "features/mail/repository/mail_repository.h"

#include "config/core/providers.h"
#include "features/common/api/deployed_endpoints.h"
#include "features/common/errors/error_reporting.h"
#include "features/mail/infrastructure/db_mail_datasource.h"
#include "features/mail/infrastructure/google_mail_datasource.h"
#include "features/mail/infrastructure/mail_api_access.h"
#include "features/mail/infrastructure/microsoft_mail_datasource.h"
#include "features/preference/api/o_auth_account_service.h"
#include "features/preference/application/provider_accounts.h"

#include <QNetworkAccessManager>

#include <stdexcept>

namespace zarizo {

namespace {

// A source's failure, raised inside an operation's one catch.
class SourceFailure : public std::runtime_error {
public:
  explicit SourceFailure(const Failure &failure) : std::runtime_error(failure.messageText().toStdString()) {}
};

template <class T> T taken(Result<T> answer) {
  if (!answer)
    throw SourceFailure(answer.failure());
  return std::move(answer).value();
}

DatasourceType typeOfMail(MailEntityType type) {
  return type == MailEntityType::microsoft ? DatasourceType::microsoft : DatasourceType::google;
}

std::optional<DatasourceType> typeOfAccount(OAuthType type) {
  switch (type) {
  case OAuthType::google:
    return DatasourceType::google;
  case OAuthType::apple:
    return DatasourceType::apple;
  case OAuthType::microsoft:
    return DatasourceType::microsoft;
  case OAuthType::slack:
    return DatasourceType::slack;
  case OAuthType::discord:
    return DatasourceType::discord;
  }
  return std::nullopt;
}

// The mails by kind, kinds in order of first appearance.
std::vector<std::pair<MailEntityType, QList<MailEntity>>> byKind(const QList<MailEntity> &mails) {
  std::vector<std::pair<MailEntityType, QList<MailEntity>>> groups;
  for (const MailEntity &mail : mails) {
    auto it =
        std::find_if(groups.begin(), groups.end(), [&](const auto &g) { return g.first == mail.type(); });
    if (it == groups.end())
      groups.push_back({mail.type(), {mail}});
    else
      it->second << mail;
  }
  return groups;
}

} // namespace

MailRepository::MailRepository(Sources sources) : sources_(std::move(sources)) {}

std::vector<DatasourceType> MailRepository::remoteDatasourceTypes() const {
  std::vector<DatasourceType> out;
  for (DatasourceType type : zarizo::remoteDatasourceTypes)
    if (datasource(type))
      out.push_back(type);
  return out;
}

std::shared_ptr<MailDatasource> MailRepository::datasource(DatasourceType type) const {
  const auto it = sources_.find(type);
  return it == sources_.end() ? nullptr : it->second;
}

std::shared_ptr<MailDatasource> MailRepository::remoteOf(MailEntityType type) const {
  std::shared_ptr<MailDatasource> source = datasource(typeOfMail(type));
  if (!source)
    throw std::logic_error("no mail data source for this kind of mail");
  return source;
}

std::shared_ptr<MailDatasource> MailRepository::local() const {
  std::shared_ptr<MailDatasource> source = datasource(DatasourceType::localStore);
  if (!source)
    throw std::logic_error("no local mail cache");
  return source;
}

QCoro::Task<Result<MailPageMap>> MailRepository::fetchMailsForLabel(MailListQuery query, bool fetchLocal) {
  try {
    if (fetchLocal) {
      auto reading = local()->fetchMailLists(query);
      co_return taken(co_await std::move(reading));
    }
    try {
      if (query.email) {
        const QList<OAuthEntity> accounts = query.pref.mailOAuths.value_or(QList<OAuthEntity>());
        if (accounts.isEmpty())
          throw std::runtime_error("no mail account is connected");
        const auto it = std::find_if(accounts.cbegin(), accounts.cend(),
                                     [&](const OAuthEntity &a) { return a.email == *query.email; });
        if (it == accounts.cend())
          throw std::runtime_error("no mail account has this address");
        const std::optional<DatasourceType> type = typeOfAccount(it->type);
        std::shared_ptr<MailDatasource> source = type ? datasource(*type) : nullptr;
        if (!source)
          throw std::runtime_error("no mail data source serves this account");
        auto reading = source->fetchMailLists(query);
        co_return taken(co_await std::move(reading));
      }
      std::vector<QCoro::Task<Result<MailPageMap>>> reads;
      for (DatasourceType type : remoteDatasourceTypes())
        reads.push_back(datasource(type)->fetchMailLists(query));
      MailPageMap merged;
      std::optional<Failure> failed;
      for (auto &read : reads) {
        Result<MailPageMap> answer = co_await std::move(read);
        if (!answer) {
          if (!failed)
            failed = answer.failure();
          continue;
        }
        for (auto it = answer.value().cbegin(); it != answer.value().cend(); ++it)
          merged.insert(it.key(), it.value());
      }
      if (failed)
        throw SourceFailure(*failed);
      co_return merged;
    } catch (...) {
      Utils::reportAutoFeedback(Utils::errorText(std::current_exception()));
      throw;
    }
  } catch (...) {
    co_return Utils::debugLeft<MailPageMap>(std::current_exception());
  }
}

QCoro::Task<Result<MailLabelMap>> MailRepository::fetchLabels(LocalPrefEntity pref, bool fetchLocal) {
  try {
    if (fetchLocal) {
      auto reading = local()->fetchLabelLists(pref);
      co_return taken(co_await std::move(reading));
    }
    std::vector<QCoro::Task<Result<MailLabelMap>>> reads;
    for (DatasourceType type : remoteDatasourceTypes())
      reads.push_back(datasource(type)->fetchLabelLists(pref));
    MailLabelMap merged;
    std::optional<Failure> failed;
    for (auto &read : reads) {
      Result<MailLabelMap> answer = co_await std::move(read);
      if (!answer) {
        if (!failed)
          failed = answer.failure();
        continue;
      }
      for (auto it = answer.value().cbegin(); it != answer.value().cend(); ++it)
        merged.insert(it.key(), it.value());
    }
    if (failed)
      throw SourceFailure(*failed);
    co_return merged;
  } catch (...) {
    co_return Utils::debugLeft<MailLabelMap>(std::current_exception());
  }
}

QCoro::Task<Result<QList<MailEntity>>> MailRepository::fetchThreads(std::optional<QString> email,
                                                                    std::optional<QString> labelId,
                                                                    LocalPrefEntity pref, QString threadId,
                                                                    MailEntityType type) {
  try {
    auto reading = remoteOf(type)->fetchThreads(email, labelId, pref, threadId);
    co_return taken(co_await std::move(reading));
  } catch (...) {
    co_return Utils::debugLeft<QList<MailEntity>>(std::current_exception());
  }
}

QCoro::Task<Result<QMap<QString, std::optional<QByteArray>>>>
MailRepository::fetchAttachments(QStringList attachmentIds, QString email, QString messageId,
                                 LocalPrefEntity pref, MailEntityType type) {
  using Map = QMap<QString, std::optional<QByteArray>>;
  try {
    std::shared_ptr<MailDatasource> source = datasource(typeOfMail(type));
    if (!source)
      co_return Map();
    auto reading = source->getAttachments(attachmentIds, email, messageId, pref);
    co_return taken(co_await std::move(reading));
  } catch (...) {
    co_return Utils::debugLeft<Map>(std::current_exception());
  }
}

QCoro::Task<Result<MailEntity>> MailRepository::send(MailEntity mail, LocalPrefEntity pref) {
  try {
    auto sending = remoteOf(mail.type())->send(mail, pref);
    std::optional<MailEntity> sent = taken(co_await std::move(sending));
    if (!sent)
      throw std::runtime_error("the mail was not sent: its account is not connected or refused it");
    co_return *sent;
  } catch (...) {
    co_return Utils::debugLeft<MailEntity>(std::current_exception());
  }
}

QCoro::Task<Result<bool>> MailRepository::hasMessageWithId(MailEntityType type, QString hostEmail,
                                                           QString internetMessageId, LocalPrefEntity pref) {
  try {
    auto asking = remoteOf(type)->hasMessageWithId(hostEmail, internetMessageId, pref);
    co_return taken(co_await std::move(asking));
  } catch (...) {
    co_return Utils::debugLeft<bool>(std::current_exception());
  }
}

QCoro::Task<Result<MailEntity>> MailRepository::draft(MailEntity mail, LocalPrefEntity pref) {
  try {
    auto saving = remoteOf(mail.type())->draft(mail, pref);
    std::optional<MailEntity> saved = taken(co_await std::move(saving));
    if (!saved)
      throw std::runtime_error("the draft was not saved: its account is not connected or refused it");
    co_return *saved;
  } catch (...) {
    co_return Utils::debugLeft<MailEntity>(std::current_exception());
  }
}

QCoro::Task<Result<bool>> MailRepository::undraft(MailEntity mail, LocalPrefEntity pref) {
  try {
    auto discarding = remoteOf(mail.type())->undraft(mail, pref);
    co_return taken(co_await std::move(discarding));
  } catch (...) {
    co_return Utils::debugLeft<bool>(std::current_exception());
  }
}

QCoro::Task<Result<Unit>> MailRepository::change(MailChange change, QList<MailEntity> mails,
                                                 LocalPrefEntity pref) {
  try {
    std::vector<QCoro::Task<Result<Unit>>> calls;
    for (auto &[type, group] : byKind(mails))
      if (std::shared_ptr<MailDatasource> source = datasource(typeOfMail(type)))
        calls.push_back(source->change(change, group, pref));
    std::optional<Failure> failed;
    for (auto &call : calls) {
      Result<Unit> done = co_await std::move(call);
      if (!done && !failed)
        failed = done.failure();
    }
    if (failed)
      throw SourceFailure(*failed);
    co_return Unit{};
  } catch (...) {
    co_return Utils::debugLeft<Unit>(std::current_exception());
  }
}

QCoro::Task<Result<bool>> MailRepository::deleteMails(QList<MailEntity> mails, LocalPrefEntity pref) {
  try {
    std::vector<QCoro::Task<Result<bool>>> calls;
    for (auto &[type, group] : byKind(mails))
      if (std::shared_ptr<MailDatasource> source = datasource(typeOfMail(type)))
        calls.push_back(source->deleteMails(group, pref));
    std::optional<Failure> failed;
    bool any = false;
    for (auto &call : calls) {
      Result<bool> done = co_await std::move(call);
      if (!done) {
        if (!failed)
          failed = done.failure();
        continue;
      }
      any = any || done.value();
    }
    if (failed)
      throw SourceFailure(*failed);
    co_return any;
  } catch (...) {
    co_return Utils::debugLeft<bool>(std::current_exception());
  }
}

QCoro::Task<Result<bool>> MailRepository::deleteAllMailsInLabel(QString labelId, LocalPrefEntity pref,
                                                                std::optional<QString> email) {
  try {
    std::vector<QCoro::Task<Result<Unit>>> calls;
    for (DatasourceType type : remoteDatasourceTypes())
      calls.push_back(datasource(type)->deleteLabels(labelId, pref, email));
    std::optional<Failure> failed;
    for (auto &call : calls) {
      Result<Unit> done = co_await std::move(call);
      if (!done && !failed)
        failed = done.failure();
    }
    if (failed)
      throw SourceFailure(*failed);
    co_return true;
  } catch (...) {
    co_return Utils::debugLeft<bool>(std::current_exception());
  }
}

QCoro::Task<Result<QStringList>> MailRepository::fetchSignature(LocalPrefEntity pref) {
  try {
    std::vector<QCoro::Task<Result<QStringList>>> reads;
    for (DatasourceType type : remoteDatasourceTypes())
      reads.push_back(datasource(type)->fetchSignature(pref));
    QStringList out;
    std::optional<Failure> failed;
    for (auto &read : reads) {
      Result<QStringList> answer = co_await std::move(read);
      if (!answer) {
        if (!failed)
          failed = answer.failure();
        continue;
      }
      out << answer.value();
    }
    if (failed)
      throw SourceFailure(*failed);
    co_return out;
  } catch (...) {
    co_return Utils::debugLeft<QStringList>(std::current_exception());
  }
}

QCoro::Task<Result<OAuthEntity>> MailRepository::integrate(OAuthType type) {
  try {
    const std::optional<DatasourceType> sourceType = typeOfAccount(type);
    std::shared_ptr<MailDatasource> source = sourceType ? datasource(*sourceType) : nullptr;
    if (!source)
      throw std::runtime_error("no mail data source connects this provider");
    auto flow = source->integrate();
    std::optional<OAuthEntity> account = taken(co_await std::move(flow));
    if (!account)
      throw std::runtime_error("the connection ended without an account");
    co_return *account;
  } catch (...) {
    co_return Utils::debugLeft<OAuthEntity>(std::current_exception());
  }
}

QCoro::Task<Result<QMap<QString, QString>>> MailRepository::attachMailChangeListener(LocalPrefEntity pref) {
  try {
    std::vector<QCoro::Task<Result<QMap<QString, QString>>>> calls;
    for (DatasourceType type : remoteDatasourceTypes())
      calls.push_back(datasource(type)->attachMailChangeListener(pref));
    QMap<QString, QString> merged;
    std::optional<Failure> failed;
    for (auto &call : calls) {
      Result<QMap<QString, QString>> answer = co_await std::move(call);
      if (!answer) {
        if (!failed)
          failed = answer.failure();
        continue;
      }
      for (auto it = answer.value().cbegin(); it != answer.value().cend(); ++it)
        merged.insert(it.key(), it.value());
    }
    if (failed)
      throw SourceFailure(*failed);
    co_return merged;
  } catch (...) {
    co_return Utils::debugLeft<QMap<QString, QString>>(std::current_exception());
  }
}

QCoro::Task<Result<Unit>> MailRepository::cacheMailsForLabel(std::optional<QString> email, QString labelId,
                                                             MailPageMap pages) {
  auto writing = local()->cacheMailLists(std::move(email), std::move(labelId), std::move(pages));
  co_return co_await std::move(writing);
}

QCoro::Task<Result<Unit>> MailRepository::cacheLabels(MailLabelMap labels) {
  auto writing = local()->cacheLabels(std::move(labels));
  co_return co_await std::move(writing);
}

QCoro::Task<Result<Unit>> MailRepository::cacheMultipleMailListsLocally(QMap<QString, MailPageMap> lists) {
  auto writing = local()->cacheMultipleMailListsLocally(std::move(lists));
  co_return co_await std::move(writing);
}

QCoro::Task<Result<QMap<QString, MailPageMap>>>
MailRepository::fetchMultipleMailListsLocally(QStringList listKeys) {
  auto reading = local()->fetchMultipleMailListsLocally(std::move(listKeys));
  co_return co_await std::move(reading);
}

// Providers

namespace {

QCoro::Task<Result<QString>> mailAccessToken(std::shared_ptr<OAuthAccountService> service,
                                             OAuthEntity account) {
  const QStringList scopes = account.type == OAuthType::microsoft ? MicrosoftMailDatasource::scopes()
                                                                  : GoogleMailDatasource::scopes();
  auto asking = service->validToken(std::move(account), ConnectedList::mail, scopes);
  const Result<ProviderToken> token = co_await std::move(asking);
  if (!token)
    co_return token.failure();
  co_return token.value().data;
}

QCoro::Task<Result<OAuthEntity>> connectMailWith(std::shared_ptr<AccountConnector> connector, OAuthType type,
                                                 QStringList scopes) {
  if (type == OAuthType::microsoft) {
    auto flow = connector->connectMicrosoft(std::move(scopes));
    co_return co_await std::move(flow);
  }
  auto flow = connector->connectGoogle(std::move(scopes), QStringLiteral("mail"));
  co_return co_await std::move(flow);
}

std::optional<QString> configured(std::optional<QString> Environment::*field) {
  try {
    return Environment::load().*field;
  } catch (const std::exception &) {
    return std::nullopt;
  }
}

} // namespace

const Provider<MailApiAccess> mailApiAccessProvider(
    "mailApiAccessProvider",
    [](Ref &ref) {
      auto network = std::make_shared<QNetworkAccessManager>();
      std::shared_ptr<OAuthAccountService> service = ref.read(oAuthAccountServiceProvider);
      std::shared_ptr<AccountConnector> connector = ref.read(accountConnectorProvider);
      auto access = std::make_shared<MailApiAccess>();
      access->network = network.get();
      const DeployedEndpoints deployed = DeployedEndpoints::load();
      access->endpoints = deployed.mail();
      access->googleHosts = deployed.hosts(ApiProvider::google);
      access->microsoftHosts = deployed.hosts(ApiProvider::microsoft);
      access->accessToken = [service](OAuthEntity account) {
        return mailAccessToken(service, std::move(account));
      };
      access->grantChecked = [service](const OAuthEntity &account, bool broken) {
        service->markNeedReAuth(account, ConnectedList::mail, broken);
      };
      access->connect = [connector](OAuthType type, QStringList scopes) {
        return connectMailWith(connector, type, std::move(scopes));
      };
      access->gmailWatchTopic = configured(&Environment::gmailWatchTopic);
      access->graphMailNotificationUrl = configured(&Environment::graphMailNotificationUrl);
      access->labels = &publishedMailLabels;
      access->pushRegistry = ref.read(calendarPushRegistryProvider);
      // The network object lives as long as the settings that point at it.
      return std::shared_ptr<MailApiAccess>(access.get(),
                                            [access, network](MailApiAccess *) mutable { access.reset(); });
    },
    true);

const Provider<MailDatasource> googleMailDatasourceProvider(
    "googleMailDatasourceProvider",
    [](Ref &ref) -> std::shared_ptr<MailDatasource> {
      std::shared_ptr<MailApiAccess> access = ref.read(mailApiAccessProvider);
      auto source = std::make_shared<GoogleMailDatasource>(*access);
      return std::shared_ptr<MailDatasource>(source.get(), [source, access](MailDatasource *) mutable {
        source.reset(); // before the network object it uses
      });
    },
    true);

const Provider<MailDatasource> microsoftMailDatasourceProvider(
    "microsoftMailDatasourceProvider",
    [](Ref &ref) -> std::shared_ptr<MailDatasource> {
      std::shared_ptr<MailApiAccess> access = ref.read(mailApiAccessProvider);
      auto source = std::make_shared<MicrosoftMailDatasource>(*access);
      return std::shared_ptr<MailDatasource>(source.get(),
                                             [source, access](MailDatasource *) mutable { source.reset(); });
    },
    true);

const Provider<MailDatasource> dbMailDatasourceProvider(
    "dbMailDatasourceProvider",
    [](Ref &) -> std::shared_ptr<MailDatasource> {
      return std::make_shared<DbMailDatasource>([]() -> LocalDb & { return appLocalDb(); });
    },
    true);

const Provider<MailRepository> mailRepositoryProvider(
    "mailRepositoryProvider",
    [](Ref &ref) {
      MailRepository::Sources sources;
      sources[DatasourceType::google] = ref.read(googleMailDatasourceProvider);
      sources[DatasourceType::microsoft] = ref.read(microsoftMailDatasourceProvider);
      sources[DatasourceType::localStore] = ref.read(dbMailDatasourceProvider);
      return std::make_shared<MailRepository>(std::move(sources));
    },
    true);

} // namespace zarizo
