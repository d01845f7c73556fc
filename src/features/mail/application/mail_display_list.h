#pragma once

#include "features/mail/domain/mail_datasource.h"
#include "features/mail/domain/mail_entity.h"

#include <QList>
#include <QString>

#include <limits>
#include <optional>
#include <vector>

namespace zarizo {

// The mail tab's display list of one label: newest first, equal dates by id
// then account, one row per message id and per thread, cut where an
// account still pages. It is kept between changes of the pages it comes
// from, so a change of a few mails sorts and hashes only those mails: what
// changed is found by identity (records are shared, immutable objects), so
// pages and mails that stayed the same cost next to nothing. Whatever the
// kept list cannot follow (another label or account, accounts coming or
// going, many changes at once, a second mail with the same sort key, a
// signed-out date reaching now) is computed from scratch, with the same
// answer.
class MailDisplayList {
public:
  const QList<MailEntity> &update(const MailPageMap &lists, const QString &label,
                                  const std::optional<QString> &email, const MailDateShift &shift);
  const QList<MailEntity> &mails() const { return out_; }

  // What the last update changed in mails(): from `at` on, the mails in
  // `removed` gave way to `inserted` mails; `whole` on the first update,
  // which has no list before it. The list is changed in place while
  // nothing else shares it, so that a change of one mail costs that mail
  // and not a copy of every one.
  struct Change {
    bool whole = true;
    qsizetype at = 0;
    QList<MailEntity> removed;
    qsizetype inserted = 0;
  };
  const Change &lastChange() const { return change_; }
  // How many updates started from scratch (tests and benches).
  int fullBuilds() const { return fullBuilds_; }

  static QList<MailEntity> compute(const MailPageMap &lists, const QString &label,
                                   const std::optional<QString> &email, const MailDateShift &shift);

  // Whether a message with these labels belongs in the list of labelId.
  // "ALL" is every mail but spam and trash; "ARCHIVE" also takes the
  // received mail taken out of the inbox, which no label names (the user's
  // own sent mail and drafts have folders of their own).
  static bool listsUnder(const QStringList &labels, const QString &labelId);

private:
  struct Entry {
    qint64 date = 0;
    QString id;
    QString host;
    MailEntity mail;
    int idKey = -1; // none: the mail has no id
    int threadKey = -1;
  };
  // One per message of a page, in the page's order.
  struct Slot {
    bool listed = false; // in the label and dated
    bool pageToken = false;
    qint64 date = 0;
  };
  struct Page {
    QString account;
    QList<MailEntity> messages;
    std::vector<Slot> marks;
    bool paging = false;
    std::optional<qint64> oldest;
    bool oldestHasToken = false;
  };

  // Ids and thread ids as small numbers, found by the hashes the records
  // carry (the texts are compared only when the hashes are equal).
  class Keys {
  public:
    void clear();
    void reserve(std::size_t count);
    int keyOf(std::size_t hash, const std::optional<QString> &text);
    std::size_t size() const { return texts_.size(); }

  private:
    struct Cell {
      std::size_t hash = 0;
      int key = -1;
    };
    void grow(std::size_t cells);
    std::vector<Cell> cells_;
    std::vector<QString> texts_;
  };

  static bool before(const Entry &a, const Entry &b);
  bool patch(const MailPageMap &lists, const QString &label, const std::optional<QString> &email,
             const MailDateShift &shift);
  // marksChanged: some mail of the page took another slot (or none).
  bool patchPage(Page &page, const QList<MailEntity> &now, qsizetype &budget, bool &marksChanged);
  void rebuild(const MailPageMap &lists, const QString &label, const std::optional<QString> &email,
               const MailDateShift &shift);
  Slot slotOf(const MailEntity &mail);
  Entry entryOf(const MailEntity &mail, qint64 date);
  bool addEntry(const MailEntity &mail, Slot &slot);
  bool removeEntry(const MailEntity &mail, const Slot &slot);
  bool replaceEntry(const MailEntity &was, const MailEntity &mail, const Slot &slot);
  static void findOldest(Page &page);
  void collect();
  void collectReplaced();

  bool valid_ = false;
  QString label_;
  std::optional<QString> email_;
  bool anyLabel_ = false;
  bool shiftActive_ = false;
  qint64 shiftOffset_ = 0;
  // Signed out, dates past now show at now. The kept list caps them at the
  // instant of its last build; that holds while no date lies between that
  // instant and now.
  qint64 capAt_ = 0;
  qint64 nextCrossing_ = std::numeric_limits<qint64>::max();
  MailDateShift capped_;
  MailDateShift uncapped_;
  std::vector<Page> pages_;
  std::vector<Entry> sorted_;
  Keys idKeys_;
  Keys threadKeys_;
  std::vector<quint32> seenIds_;
  std::vector<quint32> seenThreads_;
  quint32 pass_ = 0;
  QList<MailEntity> out_;
  bool collected_ = false;
  // The cut the shown list was last collected with.
  std::optional<qint64> collectedCutOff_;
  bool collectedPaging_ = false;
  // Since the last collect, only records that kept their place in the
  // order (the same date, id, account and keys): the shown list then
  // changes at those records alone, with no walk over the whole list.
  bool onlyReplaced_ = false;
  struct Replaced {
    qint64 date = 0;
    MailEntity was;
    MailEntity mail;
  };
  std::vector<Replaced> replaced_;
  Change change_;
  int fullBuilds_ = 0;
};

} // namespace zarizo
