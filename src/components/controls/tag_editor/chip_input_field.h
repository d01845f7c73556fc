#pragma once

#include "components/controls/tag_editor/chip_wrap_layout.h"
#include "config/theme/text_style.h"
#include "platform/async/clock.h"

#include <QColor>
#include <QList>
#include <QMargins>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QLineEdit;

namespace zarizo {

class ChipInputField;

// A text field that collects tags (chips) in front of it, wrapping them
// over as many lines as needed, with a box of suggestions under or over it
// while the user types. The caller owns the tags: it builds each one, and
// adds or removes them when the editor asks.
class ChipInputField : public QWidget {
  Q_OBJECT
public:
  using FindSuggestions = std::function<QCoro::Task<QList<QVariant>>(QString)>;
  using SuggestionBuilder =
      std::function<QWidget *(ChipInputField *editor, const QVariant &suggestion, int index, int count,
                              bool highlighted, const std::optional<QString> &query)>;
  using TagBuilder = std::function<QWidget *(int index, QWidget *parent)>;

  struct Options {
    int length = 0;
    TagBuilder tagBuilder;
    // One-character texts that end a tag when typed.
    QStringList delimiters = {QStringLiteral(","), QStringLiteral(" ")};
    // Whether the text before a typed delimiter is a whole tag; when it says
    // no, the delimiter stays in the text (a comma inside a quoted name).
    std::function<bool(const QString &)> endsAtDelimiter;
    std::function<void(const QString &)> onTagChanged;
    std::function<void()> onDeleteTagAction;
    FindSuggestions findSuggestions;
    SuggestionBuilder suggestionBuilder;
    std::function<void(const QVariant &)> onSelectOptionAction;
    QString hintText;
    double borderRadius = 8;
    std::optional<TextStyle> textStyle;
    QMargins padding;
    QMargins suggestionMargin;
    QMargins suggestionPadding;
    std::optional<QColor> suggestionsBoxBackgroundColor;
    double yOffsetOnShowTop = 0;
    bool enabled = true;
    bool enableSuggestions = true;
    std::optional<double> inputHeight;
    QMargins inputMargin;
    std::optional<double> customYOffsetOnShowBottom;
  };

  static constexpr int debounceMs = 300;

  explicit ChipInputField(Options options, QWidget *parent = nullptr);
  ~ChipInputField() override;

  // The caller's tag list changed: the tags are built again.
  void setLength(int length);
  int length() const { return options_.length; }
  // New callbacks and look; the typed text and the suggestions stay.
  void setOptions(Options options);

  bool isOpen() const;
  void closeSuggestionBox();
  void resetTextField();
  // The typed text becomes a tag now, as a delimiter would make it.
  void commitText();

  QLineEdit *textField() const { return field_; }
  const std::optional<QList<QVariant>> &suggestions() const { return suggestions_; }
  int highlightedOptionIndex() const { return highlight_; }
  const std::optional<QString> &validationText() const { return validationText_; }
  Qt::LayoutDirection textDirection() const { return direction_; }
  QWidget *suggestionBox() const;
  QList<QWidget *> tags() const { return tags_; }

  // A click on the suggestion row at index, or the field's submit.
  void selectOption(int index);

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void moveEvent(QMoveEvent *event) override;
  void paintEvent(QPaintEvent *event) override;

private:
  friend class ChipSuggestionBox;
  ChipWrapLayoutDelegate::Placement placement(int width) const;
  void relayout();
  void rebuildTags();
  void onTextFieldChange(const QString &text);
  void onSearchChanged(const QString &text);
  void acceptSearch(quint64 id, QString text, QList<QVariant> result);
  void onTagChanged(const QString &text);
  void updateHighlight(int index);
  bool onKeyDown(int key);
  void onFocusChanged(bool focused);
  void openBox();
  void refreshBox();
  void applyStyle();

  Options options_;
  QLineEdit *field_;
  QList<QWidget *> tags_;
  Qt::LayoutDirection direction_ = Qt::LeftToRight;
  QString previousText_;
  std::optional<QList<QVariant>> suggestions_;
  quint64 searchId_ = 0;
  int highlight_ = 0;
  std::optional<QString> validationText_;
  Clock::TimerId debounce_ = 0;
  Clock::TimerId refocus_ = 0;
  QPointer<class ChipSuggestionBox> box_;
  bool boxOpen_ = false;
};

} // namespace zarizo
