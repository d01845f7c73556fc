#pragma once

#include "features/mail/domain/mail_datasource.h"

#include <functional>

namespace zarizo {

class LocalDb;

// The mail kept on the device: the label lists and the pages the mail
// screens last showed, as JSON texts in the key-value cache. A list is kept
// under "email_list__" + label id + "_" + account e-mail ("null" for every
// account). Reads fail on a text that does not decode; a missing one reads
// as empty. Every other operation fails: the repository never asks.
class DbMailDatasource final : public MailDatasource {
public:
  static constexpr const char *labelsKey = "email_labels";
  static constexpr const char *listPrefix = "email_list__";

  explicit DbMailDatasource(std::function<LocalDb &()> db);

  static QString listKey(const std::optional<QString> &email, const QString &labelId);

  QCoro::Task<Result<MailLabelMap>> fetchLabelLists(LocalPrefEntity pref) override;
  QCoro::Task<Result<MailPageMap>> fetchMailLists(MailListQuery query) override;
  QCoro::Task<Result<Unit>> cacheLabels(MailLabelMap labels) override;
  QCoro::Task<Result<Unit>> cacheMailLists(std::optional<QString> email, QString labelId,
                                           MailPageMap pages) override;
  QCoro::Task<Result<Unit>> cacheMultipleMailListsLocally(QMap<QString, MailPageMap> lists) override;
  QCoro::Task<Result<QMap<QString, MailPageMap>>>
  fetchMultipleMailListsLocally(QStringList listKeys) override;

  // The stored texts and their reading (throw JsonFormatError).
  static QString encodeLabels(const MailLabelMap &labels);
  static MailLabelMap decodeLabels(const QString &text);
  static QString encodePages(const MailPageMap &pages);
  static MailPageMap decodePages(const QString &text);

private:
  std::function<LocalDb &()> db_;
};

} // namespace zarizo
