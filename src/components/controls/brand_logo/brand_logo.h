#pragma once

#include <QPixmap>
#include <QString>
#include <QWidget>

class QPainter;

namespace zarizo {

// The logos of the services and contexts the application shows (mail,
// calendar and chat providers, the task list, share targets). They are
// drawn, not shipped as pictures: each is a rounded tile in the service's
// colour with its mark, named by the logo's asset path
// ("assets/logos/logo_gmail.png"). An unknown path draws nothing.
namespace BrandLogo {

bool knows(const QString &assetPath);
void paint(QPainter &painter, const QRectF &rect, const QString &assetPath);
// At the screen's pixel ratio; a null pixmap for an unknown path.
QPixmap pixmap(const QString &assetPath, int logicalSize, qreal devicePixelRatio = 1.0);

} // namespace BrandLogo

// A fixed-size view of one logo; empty space for an unknown path.
class BrandLogoView : public QWidget {
public:
  BrandLogoView(QString assetPath, int logicalSize, QWidget *parent = nullptr);
  void setAssetPath(const QString &assetPath);
  const QString &assetPath() const { return path_; }

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  QString path_;
};

} // namespace zarizo
