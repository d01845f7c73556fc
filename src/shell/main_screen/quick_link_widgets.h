#pragma once

#include "shell/main_screen/quick_link.h"

#include <QWidget>

#include <functional>

class QLineEdit;
class QNetworkAccessManager;
class QVBoxLayout;

namespace zarizo {

class QuickLinkDraft;
class ZarizoButton;

// Where the quick links live: read the list shown, store a new one.
struct QuickLinkStore {
  std::function<QList<QuickLink>()> read;
  std::function<void(QList<QuickLink>)> write;
};

// The popup in which the user adds a quick link, or changes or deletes one:
// the typed address is completed and checked, the page's title and icon
// fetched; Confirm (or Enter) stores only a checked link, appended at the
// end of the list.
class QuickLinkAddWidget : public QWidget {
  Q_OBJECT
public:
  // Adding: an empty link and no index.
  QuickLinkAddWidget(QuickLinkStore store, QuickLink link, std::optional<int> index,
                     QNetworkAccessManager *network, QWidget *parent = nullptr);

  static constexpr int kWidth = 280;

  QuickLinkDraft *draft() const { return draft_; }
  QLineEdit *linkField() const { return linkField_; }
  QLineEdit *titleField() const { return titleField_; }
  ZarizoButton *confirmButton() const { return confirm_; }
  ZarizoButton *deleteButton() const { return delete_; }

  // False (and nothing stored) while the link is unchecked or its icon
  // look-up runs.
  bool save();
  void remove();

protected:
  void showEvent(QShowEvent *event) override;

private:
  void refresh();
  void close();
  QuickLinkStore store_;
  std::optional<int> index_;
  QuickLinkDraft *draft_;
  QLineEdit *linkField_;
  QLineEdit *titleField_;
  QWidget *mark_;
  ZarizoButton *confirm_ = nullptr;
  ZarizoButton *delete_ = nullptr;
};

// The quick links of the side bar (signed in): as many as fit, then "Add
// quick link", or "More quick links" when some are left over. A click opens
// the link in the browser (http and https only); a right click edits it.
class QuickLinkList : public QWidget {
  Q_OBJECT
public:
  QuickLinkList(QuickLinkStore store, QNetworkAccessManager *network, QWidget *parent = nullptr);

  void setCollapsed(bool collapsed);
  // Reads the list again.
  void reload();
  // Moves a shown link to another shown slot and stores the new order (a
  // drag of a link button onto another ends here).
  void moveLink(int from, int to);
  // The shown slot at a height of the list (its own coordinates).
  int slotAt(int y) const;
  const QuickLinkSlots &slots() const { return slots_; }
  QList<ZarizoButton *> linkButtons() const;
  ZarizoButton *lastButton() const { return last_; }
  // "addQuickLink" or "moreQuickLinks".
  QString lastKind() const { return entries_.isEmpty() ? QString() : entries_.last()->objectName(); }

  // The letter of a link's box: the title's first letter, else the
  // domain's.
  static QString letterOf(const QuickLink &link);
  // The tooltip: the title, else the address without scheme and "www.".
  static QString labelOf(const QuickLink &link);

  // The list fits itself to the height it gets, never the other way round.
  QSize minimumSizeHint() const override { return {0, 0}; }
  QSize sizeHint() const override { return {0, 0}; }

protected:
  void resizeEvent(QResizeEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void rebuild();
  int entryIndexOf(QObject *watched) const;
  QWidget *editor(const QuickLink &link, std::optional<int> index);
  QuickLinkStore store_;
  QNetworkAccessManager *network_;
  QVBoxLayout *column_;
  QList<QuickLink> links_;
  QuickLinkSlots slots_;
  bool collapsed_ = false;
  bool built_ = false;
  ZarizoButton *last_ = nullptr;
  QList<QWidget *> entries_;
  int dragFrom_ = -1;
  QPoint pressAt_;
  bool dragging_ = false;
};

} // namespace zarizo
