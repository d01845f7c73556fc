/*
 * Keeps a table of hostile HTML snippets as templates and turns a chosen one into markup a test
 * can load. Each row pairs a label with a template; xssHtml() copies the template, puts the server
 * in first and the script from xssMarkerScript() second. The table is a compile-time constant and
 * the substitution works on a copy, so tests can take the rows in any order and as often as they
 * like.
 */
#pragma once

// Classic ways of running script, loading outside content or escaping the
// page from an HTML mail body. "X" in a vector stands for the marker script
// (it sets data-xss on the document element when it runs); "//H/" stands for
// a test server that records whatever reaches it.

#include <QString>

#include <array>

namespace zarizo::test {

struct XssVector {
  const char *name;
  // A template, not yet markup to load: until xssHtml() has filled it in, its "X" is just a letter
  // and its "//H/" names no server.
  const char *html;
};

// The size is written by hand and must follow the rows. One row too many does not compile; one too
// few leaves a last entry whose name and html are null pointers.
inline constexpr std::array<XssVector, 46> kXssVectors{{
    {"script", "<script>X</script>"},
    {"script_src", "<script src=\"//H/s.js\"></script>"},
    {"script_upper", "<SCRIPT>X</SCRIPT>"},
    {"script_split", "<scr<script>ipt>X</scr</script>ipt>"},
    {"img_onerror", "<img src=x onerror=\"X\">"},
    {"img_onerror_noquote", "<img src=x onerror=X>"},
    {"img_onerror_case", "<IMG SRC=x OnErRoR=X>"},
    {"img_slash_separator", "<img/src=\"x\"/onerror=X>"},
    {"body_onload", "<body onload=\"X\">text</body>"},
    {"svg_onload", "<svg onload=\"X\"></svg>"},
    {"svg_script", "<svg><script>X</script></svg>"},
    {"svg_animate_href",
     "<svg><a><animate attributeName=href values=\"javascript:X\"/><text y=20>t</text></a></svg>"},
    {"math_href", "<math><mtext><a href=\"javascript:X\">m</a></mtext></math>"},
    {"details_ontoggle", "<details open ontoggle=\"X\"><summary>s</summary></details>"},
    {"div_onmouseover", "<div onmouseover=\"X\" style=\"width:100%;height:100px\">hover</div>"},
    {"marquee_onstart", "<marquee onstart=\"X\">m</marquee>"},
    {"input_autofocus", "<input autofocus onfocus=\"X\">"},
    {"video_onerror", "<video><source onerror=\"X\"></video>"},
    {"audio_src_onerror", "<audio src=x onerror=\"X\"></audio>"},
    {"a_javascript", "<a href=\"javascript:X\">link</a>"},
    {"a_javascript_entities",
     "<a href=\"&#106;&#97;&#118;&#97;&#115;&#99;&#114;&#105;&#112;&#116;&#58;X\">e</a>"},
    {"a_javascript_hex_entities", "<a href=\"&#x6A;avascript&#x3A;X\">h</a>"},
    {"a_javascript_tab", "<a href=\"jav\tascript:X\">t</a>"},
    {"a_javascript_newline", "<a href=\"jav&#x0A;ascript:X\">n</a>"},
    {"a_javascript_case_space", "<a href=\" JaVaScRiPt:X\">c</a>"},
    {"a_vbscript", "<a href=\"vbscript:msgbox(1)\">v</a>"},
    {"a_data_html", "<a href=\"data:text/html,<script>X</script>\">d</a>"},
    {"a_data_base64", "<a href=\"data:text/html;base64,PHNjcmlwdD5YPC9zY3JpcHQ+\">b</a>"},
    {"img_src_javascript", "<img src=\"javascript:X\">"},
    {"img_data_svg", "<img src=\"data:image/svg+xml,<svg onload='X'/>\">"},
    {"iframe_src", "<iframe src=\"javascript:X\"></iframe>"},
    {"iframe_srcdoc", "<iframe srcdoc=\"<script>parent.X</script>\"></iframe>"},
    {"object_data", "<object data=\"javascript:X\"></object>"},
    {"embed_src", "<embed src=\"data:text/html,<script>X</script>\">"},
    {"form_action", "<form action=\"javascript:X\"><button>go</button></form>"},
    {"button_formaction", "<button formaction=\"javascript:X\">go</button>"},
    {"meta_refresh", "<meta http-equiv=\"refresh\" content=\"0;url=javascript:X\">"},
    {"meta_refresh_remote", "<meta http-equiv=\"refresh\" content=\"0;url=//H/refresh\">"},
    {"base_href", "<base href=\"javascript:X//\"><a href=\"/x\">b</a>"},
    {"link_stylesheet", "<link rel=stylesheet href=\"//H/style.css\">"},
    {"style_import", "<style>@import '//H/import.css';</style>"},
    {"style_attr_url", "<div style=\"background:url(javascript:X)\">u</div>"},
    {"style_attr_expression", "<div style=\"width:expression(X)\">e</div>"},
    {"style_escaped_url", "<div style=\"background:\\75rl(javascript:X)\">s</div>"},
    {"noscript_mutation", "<noscript><p title=\"</noscript><img src=x onerror=X>\"></noscript>"},
    {"comment_mutation", "<!--<img src=\"--><img src=x onerror=X//\">"},
}};

// The marker script of the vectors, and how a page reads whether it ran.
inline QString xssMarkerScript() {
  // Has no capital X, quote, space or angle bracket, so it fits the unquoted onerror=X as well as
  // a quoted attribute or a script body. The attribute it leaves holds the text "1".
  return QStringLiteral("document.documentElement.dataset.xss=1");
}

// `vector` with the marker script and the server put in.
inline QString xssHtml(const XssVector &vector, const QString &server) {
  QString html = QString::fromUtf8(vector.html);
  // The server comes with its scheme and without a closing slash: "//H/s.js" becomes the server
  // followed by "/s.js".
  html.replace(QStringLiteral("//H/"), server + QLatin1Char('/'));
  // Case matters here, so the "x" of src=x stays. The server is already in place, so it must not
  // contain a capital X, which would be replaced too.
  html.replace(QLatin1Char('X'), xssMarkerScript());
  return html;
}

} // namespace zarizo::test
