#pragma once

#include <QWidget>

namespace zarizo {

// The line above a message: the day, the "New" mark, or both.
class MessageDividerRow : public QWidget {
  Q_OBJECT
public:
  MessageDividerRow(QString dayLabel, bool newLine, QWidget *parent = nullptr);
  const QString &dayLabel() const { return day_; }
  bool showsNew() const { return new_; }
  QSize sizeHint() const override { return {200, 28}; }

protected:
  void paintEvent(QPaintEvent *) override;

private:
  QString day_;
  bool new_;
};

// The conversation's beginning, the loading skeleton, and the mark that
// newer messages exist than the page shows.
class MessageSpecialRow : public QWidget {
  Q_OBJECT
public:
  enum class Kind { veryFirst, skeleton, loadMore };
  MessageSpecialRow(Kind kind, QString title, QString text, QWidget *parent = nullptr);
  Kind kind() const { return kind_; }
  const QString &title() const { return title_; }
  const QString &text() const { return text_; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override { return {300, heightForWidth(600)}; }

protected:
  void paintEvent(QPaintEvent *) override;

private:
  Kind kind_;
  QString title_, text_;
};

} // namespace zarizo
