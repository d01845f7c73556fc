// A 1 MB HTML mail sanitized, dark-rewritten and built into its page, beside
// a bare gumbo parse of the same bytes; and a 10 MB MIME message with three
// attachments parsed, its parts and file names listed.
#include "platform/mime/mime_message.h"
#include "platform/web/html_dom.h"
#include "platform/web/html_sanitizer.h"
#include "platform/web/mail_page.h"

#include <benchmark/benchmark.h>
#include <gumbo.h>

using namespace zarizo;

namespace {

// Two builders make the input texts outside the timed loops: one HTML mail shared by three
// benchmarks, and one MIME message for the fourth. The HTML benchmarks climb from the bare gumbo
// parse through the HtmlDocument tree to the finished page, so the gap between two of them shows
// roughly what the added work costs. All of them report throughput over the UTF-8 size of their
// input, which keeps the rates comparable.
constexpr int kHtmlBytes = 1024 * 1024;

// A newsletter-like body: tables, styled spans, links and images.
const QString &htmlMail() {
  // Built on the first call and then shared by reference, so the benchmarks parse identical text.
  static const QString text = [] {
    QString out = QStringLiteral(
        "<html><head><style>td{padding:4px}</style></head><body style=\"background:#ffffff\">");
    // The bound counts UTF-16 units and leaves 400 of slack, more than one row takes. Each row's é
    // needs two bytes in UTF-8, so the encoded mail ends slightly larger than size() says.
    for (int i = 0; out.size() < kHtmlBytes - 400; ++i)
      out += QStringLiteral(
                 "<table bgcolor=\"#f5f5f5\"><tr><td style=\"color:#333333; font-size:14px\">"
                 "<span style=\"color:#1a73e8\">Item %1</span> <a href=\"http://example.com/%1\">read</a>"
                 "<img src=\"https://example.com/%1.png\" width=\"20\"> caf\u00e9 &amp; more text here."
                 "</td></tr></table>")
                 .arg(i);
    out += QStringLiteral("</body></html>");
    return out;
  }();
  return text;
}

void BM_GumboParse(benchmark::State &state) {
  const QByteArray bytes = htmlMail().toUtf8();
  for (auto _ : state) {
    GumboOutput *output =
        gumbo_parse_with_options(&kGumboDefaultOptions, bytes.constData(), size_t(bytes.size()));
    benchmark::DoNotOptimize(output);
    // Freeing is part of the timed work, and it must use the same options as the parse because
    // they carry the deallocator.
    gumbo_destroy_output(&kGumboDefaultOptions, output);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}

// Our tree over the same parse: the floor of any pipeline that parses once.
void BM_DomParse(benchmark::State &state) {
  const QString &html = htmlMail();
  for (auto _ : state) {
    HtmlDocument doc = HtmlDocument::parse(html);
    benchmark::DoNotOptimize(doc.body());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * html.toUtf8().size());
}

void BM_MailPage(benchmark::State &state) {
  const QString &html = htmlMail();
  for (auto _ : state) {
    const QString page = HtmlUtils::generateSanitizedHtmlDocument(html, true, 600, 16);
    benchmark::DoNotOptimize(page);
  }
  // The rate counts the mail's bytes, not those of the page made from it.
  state.SetBytesProcessed(int64_t(state.iterations()) * html.toUtf8().size());
}

QByteArray bigMime() {
  QByteArray out = "From: Ann <ann@example.com>\r\nTo: bob@example.org\r\nSubject: Files\r\n"
                   "Date: Mon, 6 May 2024 07:08:09 +0000\r\nMIME-Version: 1.0\r\n"
                   "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
                   "--b\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<p>Three files</p>\r\n";
  // Integer steps from left to right: 10485760 / 3 = 3495253, times 3 = 10485759, / 4 = 2621439
  // bytes. That is a multiple of 3, so its Base64 is 3495252 characters without padding.
  const int fileBytes = 10 * 1024 * 1024 / 3 * 3 / 4; // three Base64 bodies of about 3.3 MB each
  for (int f = 0; f < 3; ++f) {
    QByteArray data(fileBytes, char('a' + f));
    QByteArray b64 = data.toBase64();
    QByteArray lines;
    // Base64 lines in MIME hold at most 76 characters. The last one here is short, with 12, and
    // its CRLF puts the next boundary at the start of a line.
    for (qsizetype i = 0; i < b64.size(); i += 76)
      lines += b64.mid(i, 76) + "\r\n";
    out += "--b\r\nContent-Type: application/octet-stream; name=\"file" + QByteArray::number(f) +
           ".bin\"\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=\"file" +
           QByteArray::number(f) + ".bin\"\r\n\r\n" + lines;
  }
  out += "--b--\r\n";
  return out;
}

void BM_MimeParse(benchmark::State &state) {
  const QByteArray bytes = bigMime();
  for (auto _ : state) {
    const std::optional<MimeMessage> message = MimeMessage::parse(bytes);
    QStringList names;
    for (const MimePart *part : message->allParts())
      names.append(part->mediaType + u' ' + part->fileName);
    // Five entries: the multipart container, the HTML text and the three attachments.
    if (names.size() != 5)
      state.SkipWithError("parts missing");
    benchmark::DoNotOptimize(names);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}

} // namespace

BENCHMARK(BM_GumboParse)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_DomParse)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_MailPage)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_MimeParse)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_MAIN();
