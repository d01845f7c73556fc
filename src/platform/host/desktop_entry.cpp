#include "platform/host/desktop_entry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>

namespace zarizo::DesktopEntry {

namespace {

bool isReserved(QChar c) {
  static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
  return reserved.contains(c);
}

// Undoes the string escapes of a value: \s, \n, \t, \r and \\.
QString unescapeString(const QString &value) {
  QString out;
  out.reserve(value.size());
  for (qsizetype i = 0; i < value.size(); ++i) {
    const QChar c = value[i];
    if (c != QLatin1Char('\\') || i + 1 == value.size()) {
      out += c;
      continue;
    }
    const QChar next = value[++i];
    switch (next.unicode()) {
    case 's':
      out += QLatin1Char(' ');
      break;
    case 'n':
      out += QLatin1Char('\n');
      break;
    case 't':
      out += QLatin1Char('\t');
      break;
    case 'r':
      out += QLatin1Char('\r');
      break;
    default:
      out += next;
    }
  }
  return out;
}

} // namespace

QString execArgument(const QString &argument) {
  const bool quoted = argument.isEmpty() || std::any_of(argument.begin(), argument.end(), isReserved);
  QString out;
  out.reserve(argument.size() + 4);
  if (quoted)
    out += QLatin1Char('"');
  for (QChar c : argument) {
    if (quoted &&
        (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\')))
      out += QLatin1Char('\\');
    if (c == QLatin1Char('%'))
      out += QLatin1Char('%');
    out += c;
  }
  if (quoted)
    out += QLatin1Char('"');
  // The string escapes are undone before the quoting is, so a backslash of
  // the quoting is written twice, and a line break or tab as its escape.
  QString written;
  written.reserve(out.size());
  for (QChar c : out) {
    if (c == QLatin1Char('\\'))
      written += QStringLiteral("\\\\");
    else if (c == QLatin1Char('\n'))
      written += QStringLiteral("\\n");
    else if (c == QLatin1Char('\t'))
      written += QStringLiteral("\\t");
    else if (c == QLatin1Char('\r'))
      written += QStringLiteral("\\r");
    else
      written += c;
  }
  return written;
}

QString execCommand(const QString &program) {
  const QString argument = execArgument(program);
  return program.contains(QLatin1Char('%')) ? QStringLiteral("env ") + argument : argument;
}

QString execProgram(const QString &writtenValue) {
  const QString value = unescapeString(writtenValue);
  QString program;
  qsizetype i = 0;
  while (i < value.size() && value[i] == QLatin1Char(' '))
    ++i;
  if (value.mid(i).startsWith(QLatin1String("env "))) {
    i += 4;
    while (i < value.size() && value[i] == QLatin1Char(' '))
      ++i;
  }
  if (i < value.size() && value[i] == QLatin1Char('"')) {
    for (++i; i < value.size(); ++i) {
      const QChar c = value[i];
      if (c == QLatin1Char('"'))
        return program.replace(QStringLiteral("%%"), QStringLiteral("%"));
      if (c == QLatin1Char('\\') && i + 1 < value.size())
        program += value[++i];
      else
        program += c;
    }
    return QString();
  }
  for (; i < value.size() && value[i] != QLatin1Char(' '); ++i)
    program += value[i];
  program.replace(QStringLiteral("%%"), QStringLiteral("%"));
  return program;
}

bool isPlainPath(const QString &path) {
  return !path.isEmpty() && !path.contains(QLatin1Char('%')) &&
         std::none_of(path.begin(), path.end(), isReserved);
}

QString launchPath(const QString &program, const QString &linkFolder) {
  if (isPlainPath(program))
    return program;
  const QString link = linkFolder + QStringLiteral("/zarizo");
  if (!isPlainPath(link))
    return program;
  const QFileInfo current(link);
  if (current.isSymLink() && current.symLinkTarget() == QFileInfo(program).absoluteFilePath())
    return link;
  if (!QDir().mkpath(linkFolder))
    return program;
  // Made beside it and renamed over it, so a start that runs the link
  // meanwhile finds the old program or the new one, never nothing.
  const QString staging =
      link + QStringLiteral(".new-%1").arg(QRandomGenerator::global()->generate64(), 0, 16);
  QFile::remove(staging);
  if (!QFile::link(program, staging))
    return program;
  if (std::rename(QFile::encodeName(staging).constData(), QFile::encodeName(link).constData()) != 0) {
    QFile::remove(staging);
    return program;
  }
  return link;
}

} // namespace zarizo::DesktopEntry
