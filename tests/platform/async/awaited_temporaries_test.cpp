// GCC 12 destroys a temporary aggregate or lambda closure built in an
// expression that awaits twice: `co_await prefs->set({.width = w})`,
// `co_await f(x.value_or(T{}))` or `use(T{}, co_await g())`. Each string the
// record shares loses one reference too many and is freed while others
// still use it. The code names the task first (`auto setting =
// prefs->set({...}); co_await setting;`); this keeps it so.
#include "support/test_env.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace zarizo::test {
namespace {

// The full expression of every co_await in `text`: from its statement's
// start (a semicolon, or a block's brace at the end or start of a line) up to
// its end, or the opening brace of a block that follows. Comment lines are
// left out.
QStringList awaitedExpressions(const QString &text) {
  QStringList out;
  for (qsizetype at = text.indexOf(QLatin1String("co_await ")); at >= 0;
       at = text.indexOf(QLatin1String("co_await "), at + 1)) {
    const qsizetype lineStart = text.lastIndexOf(QLatin1Char('\n'), at) + 1;
    if (text.mid(lineStart, at - lineStart).contains(QLatin1String("//")))
      continue; // in a comment
    qsizetype begin = at - 1;
    for (; begin >= 0; --begin) {
      const QChar c = text.at(begin);
      if (c == QLatin1Char(';'))
        break;
      const bool atLineEnd = begin + 1 < text.size() && text.at(begin + 1) == QLatin1Char('\n');
      qsizetype before = begin - 1;
      while (before >= 0 && text.at(before) == QLatin1Char(' '))
        --before;
      const bool atLineStart = before < 0 || text.at(before) == QLatin1Char('\n');
      // A block's or a lambda body's brace follows `)` or a return type.
      qsizetype lead = begin - 1;
      while (lead >= 0 && text.at(lead) == QLatin1Char(' '))
        --lead;
      const bool opensABody =
          lead >= 0 && (text.at(lead) == QLatin1Char(')') || text.at(lead) == QLatin1Char('>'));
      if ((c == QLatin1Char('{') && (atLineEnd || opensABody)) ||
          (c == QLatin1Char('}') && (atLineEnd || atLineStart)))
        break;
    }
    int depth = 0;
    qsizetype end = at + 9;
    for (; end < text.size(); ++end) {
      const QChar c = text.at(end);
      if (c == QLatin1Char('(') || c == QLatin1Char('['))
        ++depth;
      else if (c == QLatin1Char(')') || c == QLatin1Char(']'))
        --depth;
      else if ((c == QLatin1Char(';') || c == QLatin1Char('{')) && depth <= 0)
        break;
    }
    QStringList lines = text.mid(begin + 1, end - begin - 1).split(QLatin1Char('\n'));
    lines.removeIf([](const QString &line) { return line.trimmed().startsWith(QLatin1String("//")); });
    out << lines.join(QLatin1Char('\n'));
  }
  return out;
}

// A braced temporary (`({`, `, {` or `Type{`) or a lambda that captures by
// value, in the expression, before or after the co_await. Lambda bodies
// (`) {`) and lambdas that capture only by reference are not temporaries of
// this kind.
bool buildsABracedTemporary(const QString &expression) {
  static const QRegularExpression braced(QStringLiteral(R"((\(|,)\s*\{|[A-Za-z_>]\{)"));
  if (braced.match(expression).hasMatch())
    return true;
  static const QRegularExpression lambda(QStringLiteral(R"(\[([^\[\]]*)\]\s*(\(|\{|mutable))"));
  for (auto it = lambda.globalMatch(expression); it.hasNext();) {
    for (const QString &capture : it.next().captured(1).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
      const QString c = capture.trimmed();
      if (!c.startsWith(QLatin1Char('&')) && c != QLatin1String("this"))
        return true;
    }
  }
  return false;
}

TEST(AwaitedTemporaries, TheRuleFindsTheFormsThatBreak) {
  const struct {
    const char *code;
    bool flagged;
  } cases[] = {
      {"co_await prefs->set({.mailListWidth = w});", true},
      {"co_await repo->fetch(p.value_or(LocalPrefEntity{}), id);", true},
      {"co_await f(a, {});", true},
      {"co_await setting;", false},
      {"co_await std::move(reading);", false},
      {"co_await all(n, [&](std::size_t i) { return r[i]->save(e); });", false},
      {"co_return co_await c->read(p)->fetch(ids, team);", false},
      {"int r = use(Record{}, co_await one());", true},
      {"if (use({.a = 1}, co_await one()))", true},
      {"}\n  co_await setting;", false},
      {"f(1);\n  // was co_await f({});\n  co_await g();", false},
      {"co_await runOnWorker(pool, [entries = std::move(entries)] { write(entries); });", true},
      {"co_await run([key]() { return key; });", true},
      {"auto *p = new Popup([label]() -> QCoro::Task<void> { co_await remove(label); });", false},
  };
  for (const auto &c : cases) {
    const QStringList found = awaitedExpressions(QString::fromLatin1(c.code));
    ASSERT_EQ(found.size(), 1) << c.code;
    EXPECT_EQ(buildsABracedTemporary(found.front()), c.flagged) << c.code;
  }
}

TEST(AwaitedTemporaries, NoSourceBuildsABracedTemporaryInsideAnAwaitedExpression) {
  QStringList offending;
  for (const QString &root : {sourcePath(QStringLiteral("src")), sourcePath(QStringLiteral("tests"))}) {
    QDirIterator files(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
      const QString path = files.next();
      if (path.endsWith(QLatin1String("awaited_temporaries_test.cpp")))
        continue;
      QFile file(path);
      ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
      const QString text = QString::fromUtf8(file.readAll());
      for (const QString &expression : awaitedExpressions(text)) {
        if (buildsABracedTemporary(expression))
          offending << path.mid(root.size() - 3) + QStringLiteral(": ") + expression.simplified().left(120);
      }
    }
  }
  EXPECT_TRUE(offending.isEmpty()) << offending.join(QLatin1Char('\n')).toStdString();
}

} // namespace
} // namespace zarizo::test
