#include "platform/store/text_rows.h"

#include "platform/store/store_error.h"

#include <QStringEncoder>

namespace zarizo::store {

TextRows::TextRows(int columns) : columns_(columns > 0 ? columns : 1) {}

void TextRows::reserve(std::size_t rows, std::size_t bytesPerRow) {
  bytes_.reserve(rows * bytesPerRow);
  cells_.reserve(rows * std::size_t(columns_));
}

void TextRows::append(std::string_view text) {
  bytes_.append(text);
  close();
}

void TextRows::append(const QString &text) {
  const std::size_t at = bytes_.size();
  bytes_.resize(at + std::size_t(text.size()) * 3);
  QStringEncoder encoder(QStringEncoder::Utf8);
  char *end = encoder.appendToBuffer(bytes_.data() + at, text);
  bytes_.resize(std::size_t(end - bytes_.data()));
  close();
}

void TextRows::appendNull() {
  cells_.push_back({bytes_.size(), bytes_.size(), true});
  open_ = bytes_.size();
}

void TextRows::close() {
  cells_.push_back({open_, bytes_.size(), false});
  open_ = bytes_.size();
}

const TextRows::Cell &TextRows::cell(std::size_t row, int column) const {
  if (column < 0 || column >= columns_ || row >= size())
    throw StoreError(0, QStringLiteral("no cell at row %1, column %2").arg(row).arg(column));
  return cells_[row * std::size_t(columns_) + std::size_t(column)];
}

std::string_view TextRows::text(std::size_t row, int column) const {
  const Cell &c = cell(row, column);
  return std::string_view(bytes_.data() + c.begin, c.end - c.begin);
}

QString TextRows::qtext(std::size_t row, int column) const {
  const std::string_view bytes = text(row, column);
  return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

} // namespace zarizo::store
