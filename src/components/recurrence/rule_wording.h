#pragma once

#include "components/recurrence/frequency.h"
#include "platform/state/provider_container.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace zarizo {

// How a list of items is joined.
enum class ListJoinKind { conjunctiveShort, conjunctiveLong, disjunctive };
// The word that leads a part: in/on, "that are also", of.
enum class LeadWordKind { simple, also, instanceOf };
// What follows a list of month days.
enum class DaySuffixKind { simple, day, dayAndFrequency };
// The unit named after numbered weekdays.
enum class NthWeekdayUnit { monthly, yearly };

// The words and phrases of rule sentences. A language supplies the virtual
// members; the names of months and weekdays come from its locale.
class RuleWording {
public:
  virtual ~RuleWording() = default;

  virtual QString frequencyInterval(Frequency frequency, int interval) const = 0;
  // Read from the date-time's own fields.
  virtual QString until(const QDateTime &until) const = 0;
  virtual QString count(int count) const = 0;
  virtual QString ordinal(int n) const = 0;
  virtual QString list(const QStringList &items, ListJoinKind combination) const = 0;
  virtual QString onInstances(const QString &text) const = 0;
  virtual QString inMonths(const QString &text, LeadWordKind variant) const = 0;
  virtual QString inWeeks(const QString &text, LeadWordKind variant) const = 0;
  virtual QString onDaysOfYear(const QString &text, LeadWordKind variant) const = 0;
  virtual QString onDaysOfMonth(const QString &text, DaySuffixKind daysOfVariant,
                                LeadWordKind variant) const = 0;
  virtual QString onDaysOfWeek(const QString &text, std::optional<NthWeekdayUnit> frequency,
                               bool indicateFrequency, LeadWordKind variant) const = 0;
  virtual QString nthDaysOfWeek(const std::vector<int> &occurrences, const QString &text) const = 0;
  virtual QString weekdaysString() const = 0;

  // One item: the item; two: first + twoDelimiter + second; more: all but the
  // last joined by ", ", then lastDelimiter and the last. Throws
  // std::invalid_argument on an empty list.
  static QString defaultList(const QStringList &items, const QString &lastDelimiter,
                             const QString &twoDelimiter);
  // a, thin space, en dash, thin space, b.
  static QString range(const QString &a, const QString &b);
  // 1-12.
  QString month(int month) const;
  // 1 = Monday ... 7 = Sunday.
  QString dayOfWeek(int day) const;
  // Monday to Friday.
  static const std::vector<int> &weekdays();

protected:
  // Names of the locale, given by the language.
  explicit RuleWording(const QString &localeName);

private:
  QStringList monthNames_;   // 12
  QStringList weekdayNames_; // 7, Monday first
};

class RuleWordingEn final : public RuleWording {
public:
  // The one English wording; the locale data it needs is built in, so it is
  // ready at once.
  static std::shared_ptr<const RuleWordingEn> create();

  RuleWordingEn() : RuleWording(QStringLiteral("en_US")) {}

  QString frequencyInterval(Frequency frequency, int interval) const override;
  QString until(const QDateTime &until) const override;
  QString count(int count) const override;
  QString ordinal(int n) const override;
  QString list(const QStringList &items, ListJoinKind combination) const override;
  QString onInstances(const QString &text) const override;
  QString inMonths(const QString &text, LeadWordKind variant) const override;
  QString inWeeks(const QString &text, LeadWordKind variant) const override;
  QString onDaysOfYear(const QString &text, LeadWordKind variant) const override;
  QString onDaysOfMonth(const QString &text, DaySuffixKind daysOfVariant,
                        LeadWordKind variant) const override;
  QString onDaysOfWeek(const QString &text, std::optional<NthWeekdayUnit> frequency, bool indicateFrequency,
                       LeadWordKind variant) const override;
  QString nthDaysOfWeek(const std::vector<int> &occurrences, const QString &text) const override;
  QString weekdaysString() const override;
};

// The English wording of repeat rules, one per container.
extern const Provider<const RuleWordingEn> ruleWordingEnProvider;

} // namespace zarizo
