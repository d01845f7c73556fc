#pragma once

#include <QLayout>
#include <QList>

namespace zarizo {

// Lays its items out left to right from the top left corner, each at its
// own size, and starts a new row where the next one would pass the right
// edge. Its height follows its width.
class WrapLayout : public QLayout {
public:
  WrapLayout(QWidget *parent, int spacing, int runSpacing);
  ~WrapLayout() override;

  void addItem(QLayoutItem *item) override;
  int count() const override;
  QLayoutItem *itemAt(int index) const override;
  QLayoutItem *takeAt(int index) override;
  Qt::Orientations expandingDirections() const override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;
  void setGeometry(const QRect &rect) override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;

private:
  int place(const QRect &rect, bool apply) const;

  QList<QLayoutItem *> items_;
  int spacing_;
  int runSpacing_;
};

} // namespace zarizo
