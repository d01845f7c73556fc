#pragma once

#include "features/auth/presentation/login_type.h"

#include <QAbstractButton>
#include <QLabel>
#include <QWidget>

#include <optional>

class QLineEdit;
class QTimer;

namespace zarizo {

// A turning arc that says "working on it".
class LoadingSpinner : public QWidget {
  Q_OBJECT
public:
  explicit LoadingSpinner(int size, QWidget *parent = nullptr);
  void setColor(const QColor &color);
  QSize sizeHint() const override { return {size_, size_}; }

protected:
  void paintEvent(QPaintEvent *event) override;
  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;

private:
  int size_;
  int angle_ = 0;
  std::optional<QColor> color_;
  QTimer *timer_;
};

// The 360 x 48 buttons of the sign-in screens: a rounded fill with an
// optional icon before the label; it shrinks and fades while pressed, and a
// spinner takes the label's place while loading.
class AuthButton : public QAbstractButton {
  Q_OBJECT
public:
  enum class Kind { outlined, colored };
  AuthButton(Kind kind, const QString &text, QWidget *parent = nullptr);
  // The icon of a sign-in option (its asset, or our own drawing of it).
  void setLoginType(LoginType type);
  void setLoading(bool loading);
  bool isLoading() const { return loading_; }
  QSize sizeHint() const override { return {360, 48}; }

protected:
  void paintEvent(QPaintEvent *event) override;
  void enterEvent(QEnterEvent *event) override;
  void leaveEvent(QEvent *event) override;

private:
  Kind kind_;
  std::optional<LoginType> loginType_;
  bool loading_ = false;
  bool hovered_ = false;
  LoadingSpinner *spinner_;
};

// A text link: underlined while hovered, clicked on release.
class HoverText : public QLabel {
  Q_OBJECT
public:
  HoverText(const QString &text, QWidget *parent = nullptr);
  void setTextColor(const QColor &color);

Q_SIGNALS:
  void clicked();

protected:
  void enterEvent(QEnterEvent *event) override;
  void leaveEvent(QEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

private:
  void restyle();
  QColor color_;
  bool hovered_ = false;
};

// One field: a 360 x 48 rounded box and, while the field is invalid, its
// error line below. Trailing blanks are removed at every edit.
class AuthInputField : public QWidget {
  Q_OBJECT
public:
  AuthInputField(const QString &key, bool hidden, QWidget *parent = nullptr);
  QLineEdit *edit() const { return edit_; }
  QString text() const;
  void setText(const QString &text);
  void setHint(const QString &hint);
  void setError(const QString &error); // empty hides the line
  QString error() const;
  void applyTheme();

private:
  QLineEdit *edit_;
  QLabel *error_;
};

// Paints the icon of a sign-in option into rect (asset when shipped).
void paintLoginIcon(QPainter &painter, const QRectF &rect, LoginType type, bool darkMode);
// The product's logo, 144 x 42.
class ZarizoLogo : public QWidget {
public:
  explicit ZarizoLogo(QWidget *parent = nullptr);
  QSize sizeHint() const override { return {144, 42}; }

protected:
  void paintEvent(QPaintEvent *event) override;
};

} // namespace zarizo
