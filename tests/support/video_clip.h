#pragma once

#include <QByteArray>
#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QList>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QSize>
#include <QString>

#include <algorithm>
#include <cmath>

namespace zarizo::test {

// A run of frames of one picture: `top` over the upper half, `bottom` over
// the lower one, so that a picture drawn upside down shows.
struct VideoPhase {
  int frames = 1;
  QColor top;
  QColor bottom;
};

// An uncompressed YUV4MPEG2 clip (4:2:0, studio range, BT.601), which the
// engine plays without any codec library.
inline QByteArray y4mClip(QSize size, int fps, const QList<VideoPhase> &phases) {
  const int w = size.width();
  const int h = size.height();
  QByteArray out = "YUV4MPEG2 W" + QByteArray::number(w) + " H" + QByteArray::number(h) + " F" +
                   QByteArray::number(fps) + ":1 Ip A1:1 C420jpeg XCOLORRANGE=LIMITED\n";
  auto ycbcr = [](const QColor &c, int which) {
    const double r = c.redF(), g = c.greenF(), b = c.blueF();
    const double v = which == 0   ? 16 + 65.481 * r + 128.553 * g + 24.966 * b
                     : which == 1 ? 128 - 37.797 * r - 74.203 * g + 112.0 * b
                                  : 128 + 112.0 * r - 93.786 * g - 18.214 * b;
    return char(std::clamp(int(std::lround(v)), 0, 255));
  };
  for (const VideoPhase &phase : phases) {
    QByteArray frame = "FRAME\n";
    for (int plane = 0; plane < 3; ++plane) {
      const int pw = plane == 0 ? w : w / 2;
      const int ph = plane == 0 ? h : h / 2;
      for (int y = 0; y < ph; ++y)
        frame.append(QByteArray(pw, ycbcr(y < ph / 2 ? phase.top : phase.bottom, plane)));
    }
    for (int i = 0; i < phase.frames; ++i)
      out.append(frame);
  }
  return out;
}

// Whether the pixel at (x, y) is `expected`, within what scaling and
// conversion back from YUV leave.
inline bool nearColor(const QImage &image, int x, int y, const QColor &expected, int tolerance = 40) {
  if (!image.valid(x, y))
    return false;
  const QColor c = image.pixelColor(x, y);
  return std::abs(c.red() - expected.red()) <= tolerance &&
         std::abs(c.green() - expected.green()) <= tolerance &&
         std::abs(c.blue() - expected.blue()) <= tolerance;
}

// Whether `image` shows the phase: its upper and lower halves sampled at a
// quarter and three quarters of the height, in the middle.
inline bool showsPhase(const QImage &image, const VideoPhase &phase) {
  const int x = image.width() / 2;
  return nearColor(image, x, image.height() / 4, phase.top) &&
         nearColor(image, x, image.height() * 3 / 4, phase.bottom);
}

// What stops OpenGL on this display, or an empty string: a test that draws
// through GL fails with this at once rather than waiting for a picture that
// never comes.
inline QString openGlProblem() {
  if (QGuiApplication::platformName() != QLatin1String("xcb"))
    return QStringLiteral("this test draws into X11 windows, but runs on the \"") +
           QGuiApplication::platformName() + QStringLiteral("\" platform: run it under xvfb-run");
  QOffscreenSurface surface;
  surface.create();
  QOpenGLContext context;
  if (!context.create())
    return QStringLiteral("no OpenGL context could be made on this display (run it under xvfb-run with "
                          "Mesa's software GL: libgl1-mesa-dri, LIBGL_ALWAYS_SOFTWARE=1)");
  if (!context.makeCurrent(&surface))
    return QStringLiteral("the OpenGL context could not be made current");
  context.doneCurrent();
  return {};
}

} // namespace zarizo::test
