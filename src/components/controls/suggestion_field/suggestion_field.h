#pragma once

#include "config/theme/text_style.h"
#include "platform/async/clock.h"

#include <QColor>
#include <QList>
#include <QMargins>
#include <QPointF>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QLineEdit;

namespace zarizo {

// One suggestion: the text that is matched, shown and put into the field
// when it is picked, the caller's value, and optionally the widget the list
// shows in its row (the search key is shown when there is none).
struct SuggestionFieldEntry {
  QString searchKey;
  QVariant value;
  std::function<QWidget *(QWidget *parent)> child;

  // Equal when the values are of one type and the search keys are equal.
  bool operator==(const SuggestionFieldEntry &other) const {
    return value.metaType() == other.value.metaType() && searchKey == other.searchKey;
  }
};
inline size_t qHash(const SuggestionFieldEntry &entry, size_t seed = 0) {
  return qHash(entry.searchKey, seed);
}

// The look of the list's box.
struct SuggestionListDecoration {
  std::optional<QColor> color; // the theme's surface when absent
  double radius = 6;
  bool shadow = true;
  QMargins padding;
};

// A text field with a list of suggestions that opens under it while it has
// focus. The field does not filter: every edit goes to the caller's search,
// and the answer is shown once no newer answer has come for 300 ms. Arrow
// keys move the highlight, Enter or a click picks.
class SuggestionField : public QWidget {
  Q_OBJECT
public:
  using Search = std::function<QCoro::Task<QList<SuggestionFieldEntry>>(QString)>;
  using OnSelected = std::function<void(const SuggestionFieldEntry &)>;

  struct Options {
    bool enabled = true;
    std::optional<SuggestionFieldEntry> initialValue;
    // Where the list sits relative to the field's top-left corner.
    QPointF offset = QPointF(0, 40);
    Search search;
    OnSelected onSelected;
    std::optional<TextStyle> textStyle;
    QList<SuggestionFieldEntry> initialSuggestions;
    SuggestionListDecoration decoration;
    QString hintText = QStringLiteral("Location");
  };

  static constexpr int debounceMs = 300;
  static constexpr int itemHeight = 36;
  static constexpr int maxItemsInView = 5;

  explicit SuggestionField(Options options, QWidget *parent = nullptr);
  ~SuggestionField() override;

  // The height of the list's box for n items: one row has room to breathe,
  // more rows share 12 of padding, and at most five fit before it scrolls.
  static int listHeightFor(int n);

  QLineEdit *textField() const { return field_; }
  // Callbacks, style and decoration may change; the text and the list stay.
  void setOptions(Options options);

  // Empties the list (it disappears).
  void closeSuggestion();
  bool hasSuggestions() const { return current_ && !current_->isEmpty(); }
  // The list shown now: none, or a list (possibly empty).
  const std::optional<QList<SuggestionFieldEntry>> &currentSuggestions() const { return current_; }
  const QString &highlightedKey() const { return highlightedKey_; }
  int highlightedIndex() const;
  // The list's box in the overlay while it is open, else null.
  QWidget *listBox() const;

  // Picks an entry as a click on its row does.
  void pick(const SuggestionFieldEntry &entry);
  void setHighlightedKey(const QString &key);

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

private:
  friend class SuggestionListBox;
  void onTextEdited(const QString &text);
  void acceptAnswer(quint64 seq, QList<SuggestionFieldEntry> answer);
  void publish(std::optional<QList<SuggestionFieldEntry>> list);
  void onFocusChanged(bool focused);
  bool onKeyDown(int key);
  void openBox();
  void closeBox();
  void placeBox();
  void cancelPending();
  void applyStyle();

  Options options_;
  QLineEdit *field_;
  std::optional<QList<SuggestionFieldEntry>> current_;
  QString highlightedKey_;
  bool focused_ = false;
  // Each search gets the next number; an answer is shown only while its
  // search is the newest, so a slow answer to an older text never replaces
  // the answer to what the user typed since.
  quint64 searchSeq_ = 0;
  Clock::TimerId debounce_ = 0;
  Clock::TimerId initialTimer_ = 0;
  Clock::TimerId refocusTimer_ = 0;
  QPointer<class SuggestionListBox> box_;
};

} // namespace zarizo
