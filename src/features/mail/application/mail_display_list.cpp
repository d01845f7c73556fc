#include "features/mail/application/mail_display_list.h"

#include <algorithm>

namespace zarizo {

void MailDisplayList::Keys::clear() {
  cells_.clear();
  texts_.clear();
}

void MailDisplayList::Keys::reserve(std::size_t count) {
  if (count * 2 > cells_.size())
    grow(count * 2);
}

void MailDisplayList::Keys::grow(std::size_t cells) {
  std::size_t size = 64;
  while (size < cells)
    size *= 2;
  std::vector<Cell> old = std::exchange(cells_, std::vector<Cell>(size));
  const std::size_t mask = size - 1;
  for (const Cell &c : old) {
    if (c.key < 0)
      continue;
    std::size_t i = c.hash & mask;
    while (cells_[i].key >= 0)
      i = (i + 1) & mask;
    cells_[i] = c;
  }
}

int MailDisplayList::Keys::keyOf(std::size_t hash, const std::optional<QString> &text) {
  if (!text)
    return -1;
  if ((texts_.size() + 1) * 2 > cells_.size())
    grow(cells_.size() * 2);
  const std::size_t mask = cells_.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    Cell &c = cells_[i];
    if (c.key < 0) {
      c.hash = hash;
      c.key = int(texts_.size());
      texts_.push_back(*text);
      return c.key;
    }
    if (c.hash == hash && texts_[std::size_t(c.key)] == *text)
      return c.key;
  }
}

bool MailDisplayList::before(const Entry &a, const Entry &b) {
  if (a.date != b.date)
    return a.date > b.date;
  if (a.id != b.id)
    return a.id > b.id;
  return a.host < b.host;
}

QList<MailEntity> MailDisplayList::compute(const MailPageMap &lists, const QString &label,
                                           const std::optional<QString> &email, const MailDateShift &shift) {
  MailDisplayList list;
  return list.update(lists, label, email, shift);
}

const QList<MailEntity> &MailDisplayList::update(const MailPageMap &lists, const QString &label,
                                                 const std::optional<QString> &email,
                                                 const MailDateShift &shift) {
  if (!patch(lists, label, email, shift))
    rebuild(lists, label, email, shift);
  collect();
  return out_;
}

bool MailDisplayList::listsUnder(const QStringList &labels, const QString &labelId) {
  if (labels.contains(labelId))
    return true;
  const auto none = [&labels](std::initializer_list<const char *> ids) {
    return std::none_of(ids.begin(), ids.end(),
                        [&labels](const char *id) { return labels.contains(QLatin1String(id)); });
  };
  if (labelId == QLatin1String("ALL"))
    return none({"SPAM", "TRASH"});
  if (labelId == QLatin1String("ARCHIVE"))
    return none({"INBOX", "SPAM", "TRASH", "DRAFT", "SENT"});
  return false;
}

MailDisplayList::Slot MailDisplayList::slotOf(const MailEntity &mail) {
  Slot slot;
  if (!anyLabel_ && !mail.hasLabel(label_) &&
      !(label_ == QLatin1String("ARCHIVE") && listsUnder(mail.labelIds().value_or(QStringList()), label_)))
    return slot;
  // Drafts and Sent sort by the thread's last date including the mail
  // itself, which is the same instant.
  const std::optional<qint64> date = mail.threadLastMSecs(capped_);
  if (!date)
    return slot;
  slot.listed = true;
  slot.date = *date;
  slot.pageToken = mail.pageToken().has_value();
  if (shiftActive_) {
    const qint64 open = mail.threadLastMSecs(uncapped_).value_or(*date);
    if (open >= capAt_)
      nextCrossing_ = std::min(nextCrossing_, open);
  }
  return slot;
}

MailDisplayList::Entry MailDisplayList::entryOf(const MailEntity &mail, qint64 date) {
  const std::optional<QString> id = mail.id();
  const int idKey = idKeys_.keyOf(mail.idHash(), id);
  const int threadKey = threadKeys_.keyOf(mail.threadIdHash(), mail.threadId());
  return Entry{date, id.value_or(QString()), mail.hostEmail(), mail, idKey, threadKey};
}

bool MailDisplayList::addEntry(const MailEntity &mail, Slot &slot) {
  slot = slotOf(mail);
  if (!slot.listed)
    return true;
  Entry e = entryOf(mail, slot.date);
  const auto at = std::lower_bound(sorted_.begin(), sorted_.end(), e, before);
  // Mails with equal keys keep the order of the pages, which a kept list
  // does not know.
  if (at != sorted_.end() && !before(e, *at))
    return false;
  sorted_.insert(at, std::move(e));
  return true;
}

bool MailDisplayList::removeEntry(const MailEntity &mail, const Slot &slot) {
  if (!slot.listed)
    return true;
  const Entry probe{slot.date, mail.id().value_or(QString()), mail.hostEmail(), mail};
  auto [from, to] = std::equal_range(sorted_.begin(), sorted_.end(), probe, before);
  const auto it = std::find_if(from, to, [&mail](const Entry &e) { return e.mail == mail; });
  if (it == to)
    return false;
  sorted_.erase(it);
  return true;
}

bool MailDisplayList::replaceEntry(const MailEntity &was, const MailEntity &mail, const Slot &slot) {
  if (!slot.listed)
    return false;
  const Slot next = slotOf(mail);
  if (!next.listed || next.date != slot.date || next.pageToken != slot.pageToken)
    return false;
  const std::optional<QString> id = mail.id();
  if (!id || id != was.id() || mail.hostEmail() != was.hostEmail())
    return false;
  const Entry probe{slot.date, *id, mail.hostEmail(), was};
  const auto [from, to] = std::equal_range(sorted_.begin(), sorted_.end(), probe, before);
  // Alone with its key: mails with equal keys keep the order of the pages,
  // which the kept list does not know.
  if (to - from != 1 || !(from->mail == was))
    return false;
  // The same thread too, so that the mails it hides and shows stay the same.
  if (threadKeys_.keyOf(mail.threadIdHash(), mail.threadId()) != from->threadKey)
    return false;
  from->mail = mail;
  replaced_.push_back(Replaced{slot.date, was, mail});
  return true;
}

void MailDisplayList::findOldest(Page &page) {
  page.oldest.reset();
  page.oldestHasToken = false;
  for (const Slot &slot : page.marks)
    if (slot.listed && (!page.oldest || slot.date < *page.oldest)) {
      page.oldest = slot.date;
      page.oldestHasToken = slot.pageToken;
    }
}

void MailDisplayList::rebuild(const MailPageMap &lists, const QString &label,
                              const std::optional<QString> &email, const MailDateShift &shift) {
  ++fullBuilds_;
  valid_ = true;
  label_ = label;
  email_ = email;
  anyLabel_ =
      label == QLatin1String("UNREAD") || label == QLatin1String("STARRED") || label == QLatin1String("ALL");
  shiftActive_ = shift.active();
  shiftOffset_ = shift.offsetMs();
  capAt_ = shift.nowMs();
  nextCrossing_ = std::numeric_limits<qint64>::max();
  capped_ = shiftActive_ ? shift.cappedAt(capAt_) : shift;
  uncapped_ = shift.cappedAt(std::numeric_limits<qint64>::max());
  onlyReplaced_ = false;
  replaced_.clear();
  pages_.clear();
  sorted_.clear();
  idKeys_.clear();
  threadKeys_.clear();
  qsizetype total = 0;
  for (const MailFetchResultEntity &page : lists)
    total += page.messages.size();
  sorted_.reserve(std::size_t(total));
  idKeys_.reserve(std::size_t(total));
  threadKeys_.reserve(std::size_t(total));
  for (auto it = lists.cbegin(); it != lists.cend(); ++it) {
    if (email && it.key() != *email)
      continue;
    Page page;
    page.account = it.key();
    page.messages = it.value().messages;
    page.paging = !page.messages.isEmpty() && it.value().nextPageToken.has_value();
    page.marks.reserve(std::size_t(page.messages.size()));
    for (const MailEntity &mail : std::as_const(page.messages)) {
      const Slot slot = slotOf(mail);
      if (slot.listed)
        sorted_.push_back(entryOf(mail, slot.date));
      page.marks.push_back(slot);
    }
    findOldest(page);
    pages_.push_back(std::move(page));
  }
  // Stable: equal keys keep the order of the pages.
  std::stable_sort(sorted_.begin(), sorted_.end(), before);
}

bool MailDisplayList::patchPage(Page &page, const QList<MailEntity> &now, qsizetype &budget,
                                bool &marksChanged) {
  const QList<MailEntity> &was = page.messages;
  const qsizetype n = was.size();
  const qsizetype m = now.size();
  qsizetype head = 0;
  while (head < n && head < m && was[head] == now[head])
    ++head;
  qsizetype tail = 0;
  while (tail < n - head && tail < m - head && was[n - 1 - tail] == now[m - 1 - tail])
    ++tail;
  if (n == m) {
    // Mails changed in place (a label, a read flag): each one on its own.
    for (qsizetype i = head; i < n - tail; ++i) {
      if (was[i] == now[i])
        continue;
      Slot &slot = page.marks[std::size_t(i)];
      if (--budget < 0)
        return false;
      if (replaceEntry(was[i], now[i], slot))
        continue;
      onlyReplaced_ = false;
      marksChanged = true;
      if (!removeEntry(was[i], slot) || !addEntry(now[i], slot))
        return false;
    }
    return true;
  }
  onlyReplaced_ = false;
  marksChanged = true;
  budget -= (n - head - tail) + (m - head - tail);
  if (budget < 0)
    return false;
  for (qsizetype i = head; i < n - tail; ++i)
    if (!removeEntry(was[i], page.marks[std::size_t(i)]))
      return false;
  std::vector<Slot> middle(std::size_t(m - head - tail));
  for (qsizetype j = head; j < m - tail; ++j)
    if (!addEntry(now[j], middle[std::size_t(j - head)]))
      return false;
  const auto from = page.marks.begin() + head;
  page.marks.erase(from, page.marks.begin() + (n - tail));
  page.marks.insert(page.marks.begin() + head, middle.begin(), middle.end());
  return true;
}

bool MailDisplayList::patch(const MailPageMap &lists, const QString &label,
                            const std::optional<QString> &email, const MailDateShift &shift) {
  if (!valid_ || label != label_ || email != email_ || shift.active() != shiftActive_ ||
      shift.offsetMs() != shiftOffset_ || (shiftActive_ && shift.nowMs() < capAt_))
    return false;
  // Interned ids of mails long gone are dropped now and then.
  if (idKeys_.size() > 2 * sorted_.size() + 1024)
    return false;
  valid_ = false; // until the patch went through
  onlyReplaced_ = true;
  replaced_.clear();
  qsizetype budget = std::max<qsizetype>(64, qsizetype(sorted_.size()) / 4);
  std::size_t index = 0;
  for (auto it = lists.cbegin(); it != lists.cend(); ++it) {
    if (email && it.key() != *email)
      continue;
    if (index >= pages_.size() || pages_[index].account != it.key())
      return false;
    Page &page = pages_[index++];
    const QList<MailEntity> &now = it.value().messages;
    page.paging = !now.isEmpty() && it.value().nextPageToken.has_value();
    if (now.size() == page.messages.size() && now.constData() == page.messages.constData())
      continue;
    bool marksChanged = false;
    if (!patchPage(page, now, budget, marksChanged))
      return false;
    page.messages = now;
    // Mails replaced in place kept their dates: the oldest stays where it was.
    if (marksChanged)
      findOldest(page);
  }
  if (index != pages_.size())
    return false;
  if (shiftActive_ && shift.nowMs() != capAt_ && nextCrossing_ <= shift.nowMs())
    return false;
  valid_ = true;
  return true;
}

void MailDisplayList::collect() {
  std::optional<qint64> cutOff;
  bool paging = false;
  for (const Page &page : pages_) {
    if (!page.paging || !page.oldest)
      continue;
    if (!cutOff || *page.oldest > *cutOff)
      cutOff = page.oldest;
    paging = paging || page.oldestHasToken;
  }
  if (collected_ && onlyReplaced_ && cutOff == collectedCutOff_ && paging == collectedPaging_) {
    collectReplaced();
    return;
  }
  collectedCutOff_ = cutOff;
  collectedPaging_ = paging;
  seenIds_.resize(std::size_t(idKeys_.size()), 0);
  seenThreads_.resize(std::size_t(threadKeys_.size()), 0);
  if (++pass_ == 0) {
    std::fill(seenIds_.begin(), seenIds_.end(), 0);
    std::fill(seenThreads_.begin(), seenThreads_.end(), 0);
    pass_ = 1;
  }
  std::vector<const MailEntity *> next;
  next.reserve(sorted_.size());
  for (const Entry &e : sorted_) {
    // Newest first: past the cut, every later mail is older still.
    if (paging && e.date <= *cutOff)
      break;
    if (e.idKey >= 0) {
      quint32 &seen = seenIds_[std::size_t(e.idKey)];
      if (seen == pass_)
        continue;
      seen = pass_;
    }
    if (e.threadKey >= 0) {
      quint32 &seen = seenThreads_[std::size_t(e.threadKey)];
      if (seen == pass_)
        continue;
      seen = pass_;
    }
    next.push_back(&e.mail);
  }
  // Records are compared by identity: the two ends that stayed are walked
  // without touching a record.
  const QList<MailEntity> &was = out_;
  const qsizetype n = was.size();
  const qsizetype m = qsizetype(next.size());
  qsizetype head = 0;
  while (head < n && head < m && was.at(head) == *next[std::size_t(head)])
    ++head;
  qsizetype tail = 0;
  while (tail < n - head && tail < m - head && was.at(n - 1 - tail) == *next[std::size_t(m - 1 - tail)])
    ++tail;
  const qsizetype removed = n - head - tail;
  const qsizetype inserted = m - head - tail;
  change_.whole = !collected_;
  change_.at = head;
  change_.inserted = inserted;
  change_.removed = out_.mid(head, removed);
  if (!collected_ || removed + inserted > std::max<qsizetype>(64, m / 4)) {
    // Many changes at once: a new list costs no more than moving them in.
    QList<MailEntity> out;
    out.reserve(m);
    for (const MailEntity *mail : next)
      out.append(*mail);
    out_ = std::move(out);
    collected_ = true;
    return;
  }
  if (removed != inserted) {
    out_.remove(head, removed);
    if (inserted > 0)
      out_.insert(head, inserted, *next[std::size_t(head)]);
  }
  for (qsizetype k = 0; k < inserted; ++k)
    out_[head + k] = *next[std::size_t(head + k)];
}

// Every entry kept its place, its keys and the cut: the mails shown are the
// same but for the records replaced, each found in the shown list by its
// keys instead of by a walk over the list.
void MailDisplayList::collectReplaced() {
  const auto above = [this](const MailEntity &shown, const Replaced &r) {
    return before(Entry{shown.threadLastMSecs(capped_).value_or(0), shown.id().value_or(QString()),
                        shown.hostEmail(), shown},
                  Entry{r.date, r.was.id().value_or(QString()), r.was.hostEmail(), r.was});
  };
  qsizetype first = out_.size();
  qsizetype last = -1;
  std::vector<std::pair<qsizetype, const MailEntity *>> places;
  for (const Replaced &r : replaced_) {
    const auto it = std::lower_bound(out_.cbegin(), out_.cend(), r, above);
    if (it == out_.cend() || !(*it == r.was))
      continue; // hidden by a mail of its thread, or past the cut
    const qsizetype at = it - out_.cbegin();
    places.emplace_back(at, &r.mail);
    first = std::min(first, at);
    last = std::max(last, at);
  }
  change_.whole = false;
  change_.at = first;
  change_.inserted = last < first ? 0 : last - first + 1;
  change_.removed = out_.mid(first, change_.inserted);
  for (const auto &[at, mail] : places)
    out_[at] = *mail;
  replaced_.clear();
}

} // namespace zarizo
