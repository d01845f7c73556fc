/*
 * Builds a button's tooltip text in rich and plain form, and holds the one presenter through which
 * tooltips are shown and hidden. Until another presenter is set, the default one shows a
 * FallbackBubble, a child widget laid over the main context or, without one, over the anchor's
 * window. The bubble measures and places itself once, in its constructor, so a new request gets a
 * new bubble in place of the old. The presenter and the current bubble live in function-local
 * statics, shared by the functions here and made on first use.
 */
#include "components/controls/button/button_tooltip.h"

#include "components/controls/zoom/zoom_factor.h"
#include "config/theme/theme_context.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>

namespace zarizo {

namespace {

// Inserts html as it stands, so callers escape plain text first. HexRgb leaves out the colour's
// alpha.
QString colored(const QString &html, const QColor &color) {
  return QStringLiteral("<span style=\"color:%1\">%2</span>").arg(color.name(QColor::HexRgb), html);
}

struct TooltipParts {
  QString rich;
  QString plain;
};

// Adds each piece to both forms in step, so they carry the same words. A span wins over a message.
// A custom shortcut text replaces the shortcut list, and one that is set but empty suppresses the
// list altogether.
TooltipParts buildParts(const ZarizoButtonOptions &options) {
  TooltipParts out;
  const QColor capColor = ButtonTooltip::keyCapColor();
  auto sentence = [&](const QString &s) { return options.doNotConvertCase ? s : toSentenceCase(s); };
  if (options.span) {
    out.rich += spansToHtml(*options.span, ThemeContext::bodyMedium());
    out.plain += plainText(*options.span);
  } else if (options.message) {
    out.rich += options.message->toHtmlEscaped();
    out.plain += *options.message;
  }
  // Read before any shortcut text is added, since afterwards out.plain would no longer be the
  // message alone.
  const bool hasMessage = !out.plain.isEmpty();
  const QString gap = QStringLiteral("&nbsp;&nbsp;");
  if (options.customShortcutTooltip && !options.customShortcutTooltip->isEmpty()) {
    const QString text = sentence(*options.customShortcutTooltip);
    out.rich += colored(gap + text.toHtmlEscaped(), capColor);
    out.plain += QStringLiteral("  ") + text;
  } else if (!options.customShortcutTooltip && !options.shortcuts.empty()) {
    // The name once, then the key: a shortcut named as the tooltip's
    // message shows only its keys, on the message's line; the others
    // follow, each with its own name.
    std::vector<std::size_t> order;
    const QString message = out.plain;
    const auto sameName = [&](const ZarizoButtonKeyboardShortcut &sc) {
      return hasMessage && !sc.title.isEmpty() &&
             sentence(sc.title).trimmed().compare(message.trimmed(), Qt::CaseInsensitive) == 0;
    };
    // With the message "Copy" and shortcuts titled Open and Copy, the order becomes 1, 0: Copy's
    // keys join the message's line and Open follows on a line of its own.
    for (std::size_t i = 0; i < options.shortcuts.size(); ++i)
      if (sameName(options.shortcuts[i]))
        order.insert(order.begin(), i);
      else
        order.push_back(i);
    // The message and the first shortcut line are kept apart by the same
    // two spaces that separate a title from its caps.
    if (hasMessage) {
      out.rich += gap;
      out.plain += QStringLiteral("  ");
    }
    bool first = true;
    for (std::size_t i : order) {
      const auto &sc = options.shortcuts[i];
      if (!first) {
        out.rich += QStringLiteral("<br>");
        out.plain += QLatin1Char('\n');
      }
      // Only the first entry may drop its title. A second shortcut with the same name starts a new
      // line, where bare keys would have nothing to name them.
      if (!sc.title.isEmpty() && !(first && sameName(sc))) {
        const QString title = sentence(sc.title);
        out.rich += title.toHtmlEscaped() + gap;
        out.plain += title + QStringLiteral("  ");
      }
      const QString caps = KeyboardShortcutX::keyCapLine(sc, true);
      out.rich += colored(caps.toHtmlEscaped(), capColor);
      out.plain += caps;
      first = false;
    }
  }
  return out;
}

ButtonTooltipPresenter &presenter();

// A plain bubble over the main context, used until the anchored tooltip
// takes over. It takes no pointer events.
class FallbackBubble : public QWidget {
public:
  FallbackBubble(QWidget *host, const ButtonTooltipRequest &request) : QWidget(host), request_(request) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    doc_.setDefaultFont(ThemeContext::bodyMedium().toFont(font()));
    QFont f = doc_.defaultFont();
    // QFont accepts only pixel sizes above zero, hence the floor of 1 at small zooms.
    f.setPixelSize(std::max(1, zoomedPx(ThemeContext::bodyMedium().fontSize)));
    doc_.setDefaultFont(f);
    doc_.setDocumentMargin(0);
    // Must precede setHtml(): a QTextDocument applies its default style sheet only to HTML set
    // afterwards.
    doc_.setDefaultStyleSheet(QStringLiteral("body{color:%1}").arg(request.textColor.name()));
    doc_.setHtml(QStringLiteral("<body><p align=\"center\">%1</p></body>").arg(request.richText));
    layoutBubble();
  }
  QPointer<QWidget> anchor() const { return request_.anchor; }

protected:
  // The widget is larger than the visible box by shadowMargins(), which leaves room to paint the
  // shadow. The shadow values here must match those in that method, or the shadow is cut off or
  // the box shifts.
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double z = appZoomFactor();
    const QRectF box = QRectF(rect()).marginsRemoved(shadowMargins());
    static const std::vector<BoxShadow> shadow{{QColor(0, 0, 0, 51), QPointF(0, 4), 12, 0}};
    paintBoxShadows(p, box, CornerRadii::circular(4 * z), shadow, z);
    p.fillPath(roundedRectPath(box, CornerRadii::circular(4 * z)), request_.background);
    p.translate(box.topLeft() + QPointF(8 * z, 6 * z));
    doc_.drawContents(&p);
  }

private:
  QMarginsF shadowMargins() const {
    // At zoom 1 the reach is 12 + 0 + 2 = 14, and the offset of 4 downwards makes the margins 14
    // left and right, 10 on top and 18 below.
    return boxShadowExtent({{QColor(0, 0, 0, 51), QPointF(0, 4), 12, 0}}, appZoomFactor());
  }

  // Works in the host's pixels: measures the text, places the box by location, flips it if needed,
  // clamps it into the host, and only then adds the shadow's margins.
  void layoutBubble() {
    const double z = appZoomFactor();
    QWidget *host = parentWidget();
    QWidget *anchor = request_.anchor;
    if (!host || !anchor)
      return;
    // At zoom 1 a host 1000 wide allows 360 for the text, one 300 wide allows 260.
    const double maxText = std::min(360.0 * z, host->width() - 40.0 * z);
    // Wrapping is switched off first so that idealWidth() gives the width of the unwrapped text,
    // which is then held to maxText.
    doc_.setTextWidth(-1);
    doc_.setTextWidth(std::min(doc_.idealWidth() + 1, maxText));
    // At most two lines.
    const double lineHeight = QFontMetricsF(doc_.defaultFont()).lineSpacing();
    const double textH = std::min(doc_.size().height(), lineHeight * 2 + 1);
    // The padding of 8 at each side and 6 above and below has to agree with the translate() in
    // paintEvent.
    const QSizeF boxSize(doc_.textWidth() + 16 * z, textH + 12 * z);
    // mapTo() requires the host to be an ancestor of the anchor.
    const QRectF a(anchor->mapTo(host, QPoint(0, 0)), QSizeF(anchor->size()));
    const double gap = 6 * z;
    QPointF topLeft;
    const bool vertical = request_.location == ZarizoButtonTooltipLocation::top ||
                          request_.location == ZarizoButtonTooltipLocation::bottom;
    switch (request_.location) {
    case ZarizoButtonTooltipLocation::top:
      topLeft = {a.center().x() - boxSize.width() / 2, a.top() - gap - boxSize.height()};
      break;
    case ZarizoButtonTooltipLocation::right:
      topLeft = {a.right() + gap, a.center().y() - boxSize.height() / 2};
      break;
    case ZarizoButtonTooltipLocation::left:
      topLeft = {a.left() - gap - boxSize.width(), a.center().y() - boxSize.height() / 2};
      break;
    case ZarizoButtonTooltipLocation::pointer: {
      const QPointF p = host->mapFromGlobal(request_.pointerGlobal.toPoint());
      topLeft = {p.x() + gap, p.y() + gap};
      break;
    }
    case ZarizoButtonTooltipLocation::belowPointer: {
      // Under the pointer's arrow, within the button's width.
      const QPointF p = host->mapFromGlobal(request_.pointerGlobal.toPoint());
      topLeft = {p.x() + 2 * z, p.y() + 20 * z};
      // Clamped only when the bubble fits within the button, as std::clamp is undefined if its
      // upper bound is below its lower one. A bubble 80 wide under a button from 100 to 300 may
      // start anywhere from 100 to 220.
      if (boxSize.width() <= a.width())
        topLeft.setX(std::clamp(topLeft.x(), a.left(), a.right() - boxSize.width()));
      break;
    }
    // The bottom location lands here, having no case of its own.
    default:
      topLeft = {a.center().x() - boxSize.width() / 2, a.bottom() + gap};
      break;
    }
    // Flip to the other side when there is no room, then keep inside.
    if (request_.location == ZarizoButtonTooltipLocation::bottom &&
        topLeft.y() + boxSize.height() > host->height())
      topLeft.setY(a.top() - gap - boxSize.height());
    // Just top and bottom flip; the other locations rely on the clamping below.
    if (request_.location == ZarizoButtonTooltipLocation::top && topLeft.y() < 0)
      topLeft.setY(a.bottom() + gap);
    const double insetX = (vertical ? 6 : 16) * z, insetY = (vertical ? 16 : 0) * z;
    // The inner max keeps the bounds in order when the bubble is too wide. With a host 200 wide,
    // an inset of 6 and a box of 195, the upper bound would be -1; it becomes 6, so the left edge
    // stays in view.
    topLeft.setX(std::clamp(topLeft.x(), insetX, std::max(insetX, host->width() - insetX - boxSize.width())));
    topLeft.setY(
        std::clamp(topLeft.y(), insetY, std::max(insetY, host->height() - insetY - boxSize.height())));
    const QMarginsF m = shadowMargins();
    // Rounded outwards so that no fraction of the box or its shadow is lost.
    setGeometry(QRectF(topLeft, boxSize).marginsAdded(m).toAlignedRect());
  }

  ButtonTooltipRequest request_;
  QTextDocument doc_;
};

// The bubble belongs to its host widget, so the host may delete it at any time; the QPointer then
// turns null by itself. Returned by reference so that callers can replace it.
QPointer<FallbackBubble> &fallbackBubble() {
  static QPointer<FallbackBubble> bubble;
  return bubble;
}

ButtonTooltipPresenter fallbackPresenter() {
  ButtonTooltipPresenter p;
  p.show = [](const ButtonTooltipRequest &request) {
    // The previous bubble goes even if the new request turns out to have no host or anchor.
    if (fallbackBubble())
      fallbackBubble()->deleteLater();
    QWidget *host = Utils::mainContext();
    if (!host && request.anchor)
      host = request.anchor->window();
    if (!host || !request.anchor)
      return;
    auto *bubble = new FallbackBubble(host, request);
    // A child added to a parent that is already visible stays hidden until shown explicitly.
    bubble->show();
    bubble->raise();
    fallbackBubble() = bubble;
  };
  p.hide = [](QWidget *anchor) {
    // A hide from one button leaves another button's bubble alone, so a late call cannot remove a
    // newer tooltip. A null anchor hides whatever is up, and a bubble whose anchor has been
    // destroyed yields to any call.
    if (fallbackBubble() &&
        (!anchor || fallbackBubble()->anchor() == anchor || !fallbackBubble()->anchor())) {
      // Hidden at once, because deleteLater() waits for the event loop.
      fallbackBubble()->hide();
      fallbackBubble()->deleteLater();
      fallbackBubble() = nullptr;
    }
  };
  return p;
}

ButtonTooltipPresenter &presenter() {
  static ButtonTooltipPresenter p = fallbackPresenter();
  return p;
}

} // namespace

// Both callbacks are required. A presenter lacking either one, such as a default-constructed one,
// restores the fallback.
void setButtonTooltipPresenter(ButtonTooltipPresenter p) {
  presenter() = (p.show && p.hide) ? std::move(p) : fallbackPresenter();
}

// Refers to the shared presenter itself, so a reference kept by a caller sees later replacements
// too.
const ButtonTooltipPresenter &buttonTooltipPresenter() {
  return presenter();
}

namespace ButtonTooltip {

QString richText(const ZarizoButtonOptions &options) {
  return buildParts(options).rich;
}
QString plainText(const ZarizoButtonOptions &options) {
  return buildParts(options).plain;
}

QColor keyCapColor() {
  return ThemeContext::isDarkMode() ? ThemeContext::inverseSurface() : ThemeContext::surfaceTint();
}

// Null before the first show, after a hide, and once the host has destroyed the bubble.
QWidget *currentFallbackBubble() {
  return fallbackBubble();
}

} // namespace ButtonTooltip

} // namespace zarizo
