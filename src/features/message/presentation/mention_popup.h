#pragma once

#include "features/message/presentation/mention_suggestions.h"

#include <QWidget>

namespace zarizo {

// The mention suggestions above a chat input: rows of 36 pixels, the
// highlighted one tinted; hovering highlights, a click picks.
class MentionPopup : public QWidget {
  Q_OBJECT
public:
  static constexpr int rowHeight = 36;
  static constexpr int popupWidth = 200;
  static constexpr int maxHeight = 240;

  MentionPopup(MentionSuggestionEngine &engine, QWidget *parent = nullptr);
  void refresh();
  std::function<void()> onPick;
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent *) override;
  void mouseMoveEvent(QMouseEvent *) override;
  void mouseReleaseEvent(QMouseEvent *) override;

private:
  int rowAt(const QPoint &p) const;
  MentionSuggestionEngine &engine_;
  int top_ = 0; // the first row shown
};

} // namespace zarizo
