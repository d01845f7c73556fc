#include "components/controls/text_span/text_span.h"

#include <QStringList>

namespace zarizo {
namespace {

void flattenInto(const InlineSpan &span, StyledRun inherited, std::vector<StyledRun> &out) {
  if (span.color)
    inherited.color = span.color;
  if (span.fontWeight)
    inherited.fontWeight = *span.fontWeight;
  inherited.italic = inherited.italic || span.italic;
  inherited.lineThrough = inherited.lineThrough || span.lineThrough;
  if (span.background)
    inherited.background = span.background;
  if (span.kind == InlineSpan::Kind::link)
    inherited.url = span.url;
  if (span.kind == InlineSpan::Kind::code)
    inherited.code = true;
  if (!span.text.isEmpty()) {
    StyledRun run = inherited;
    run.text = span.text;
    out.push_back(run);
  }
  for (const InlineSpan &child : span.children)
    flattenInto(child, inherited, out);
}

QString escape(const QString &text) {
  QString out = text.toHtmlEscaped();
  out.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
  return out;
}

QString colorCss(const QColor &c) {
  return c.name(c.alpha() == 255 ? QColor::HexRgb : QColor::HexArgb);
}

void htmlInto(const InlineSpan &span, QString &out) {
  QStringList css;
  if (span.color)
    css << QStringLiteral("color:") + colorCss(*span.color);
  if (span.fontWeight)
    css << QStringLiteral("font-weight:%1").arg(*span.fontWeight);
  if (span.italic)
    css << QStringLiteral("font-style:italic");
  if (span.lineThrough)
    css << QStringLiteral("text-decoration:line-through");
  if (span.background)
    css << QStringLiteral("background-color:") + colorCss(*span.background);
  QString open;
  QString close;
  if (span.kind == InlineSpan::Kind::link) {
    // Links keep their own colour and never get the default underline.
    open = QStringLiteral("<a href=\"%1\" style=\"text-decoration:none;%2\">")
               .arg(span.url.toHtmlEscaped(), css.join(QLatin1Char(';')));
    close = QStringLiteral("</a>");
  } else if (!css.isEmpty() || span.kind == InlineSpan::Kind::code) {
    if (span.kind == InlineSpan::Kind::code)
      css << QStringLiteral("font-family:monospace");
    open = QStringLiteral("<span style=\"%1\">").arg(css.join(QLatin1Char(';')));
    close = QStringLiteral("</span>");
  }
  out += open;
  if (span.kind == InlineSpan::Kind::code)
    out += QStringLiteral("&nbsp;");
  out += escape(span.text);
  for (const InlineSpan &child : span.children)
    htmlInto(child, out);
  if (span.kind == InlineSpan::Kind::code)
    out += QStringLiteral("&nbsp;");
  out += close;
}

} // namespace

std::vector<StyledRun> flattenSpans(const InlineSpans &spans, int baseWeight) {
  std::vector<StyledRun> out;
  StyledRun base;
  base.fontWeight = baseWeight;
  for (const InlineSpan &span : spans)
    flattenInto(span, base, out);
  return out;
}

QString plainText(const InlineSpans &spans) {
  QString out;
  for (const StyledRun &run : flattenSpans(spans))
    out += run.text;
  return out;
}

QString spansToHtml(const InlineSpans &spans, const TextStyle &base) {
  QString out = QStringLiteral("<span style=\"%1\">").arg(base.toCss());
  for (const InlineSpan &span : spans)
    htmlInto(span, out);
  out += QStringLiteral("</span>");
  return out;
}

} // namespace zarizo
