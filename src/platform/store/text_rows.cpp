#include "platform/store/text_rows.h"

#include "platform/store/store_error.h"

#include <QStringEncoder>

#include <algorithm>

namespace zarizo::store {
namespace {

// A block is left for a fresh one once it holds this much and the next row
// might not fit; a block of this size is one allocation the allocator keeps
// for reuse rather than returning it to the system.
constexpr std::size_t kBlockBytes = std::size_t(1) << 20;

} // namespace

TextRows::TextRows(int columns) : columns_(columns > 0 ? columns : 1), blocks_(1) {}

void TextRows::reserve(std::size_t rows, std::size_t bytesPerRow) {
  std::string &block = blocks_.back();
  block.reserve(block.size() + std::min(rows * bytesPerRow, kBlockBytes));
  cells_.reserve(cells_.size() + rows * std::size_t(columns_));
}

void TextRows::append(std::string_view text) {
  blocks_.back().append(text);
  close();
}

void TextRows::append(const QString &text) {
  std::string &block = blocks_.back();
  const std::size_t at = block.size();
  block.resize(at + std::size_t(text.size()) * 3);
  QStringEncoder encoder(QStringEncoder::Utf8);
  char *end = encoder.appendToBuffer(block.data() + at, text);
  block.resize(std::size_t(end - block.data()));
  close();
}

void TextRows::appendNull() {
  pushCell(blocks_.back().size(), true);
}

void TextRows::close() {
  pushCell(blocks_.back().size(), false);
}

void TextRows::pushCell(std::size_t end, bool null) {
  const std::size_t length = end - open_;
  if (!null && length >= kNull)
    throw StoreError(0, QStringLiteral("a cell of %1 bytes is too long").arg(length));
  cells_.push_back({std::uint32_t(blocks_.size() - 1), null ? kNull : std::uint32_t(length), open_});
  open_ = end;
  if (++column_ < columns_)
    return;
  column_ = 0;
  // At the end of a row: once the block is large and the next row, about
  // as long as this one, might make it grow, the next row starts a block of
  // its own.
  std::string &block = blocks_.back();
  const std::size_t row = end - rowBegin_;
  rowBegin_ = end;
  if (block.size() < kBlockBytes / 4 || block.capacity() - block.size() > 2 * row)
    return;
  if (blocks_.size() >= std::size_t(UINT32_MAX))
    throw StoreError(0, QStringLiteral("too many rows"));
  std::string fresh;
  fresh.reserve(std::max(kBlockBytes, 4 * row));
  blocks_.push_back(std::move(fresh));
  open_ = 0;
  rowBegin_ = 0;
}

const TextRows::Cell &TextRows::cell(std::size_t row, int column) const {
  if (column < 0 || column >= columns_ || row >= size())
    throw StoreError(0, QStringLiteral("no cell at row %1, column %2").arg(row).arg(column));
  return cells_[row * std::size_t(columns_) + std::size_t(column)];
}

std::string_view TextRows::text(std::size_t row, int column) const {
  const Cell &c = cell(row, column);
  if (c.size == kNull)
    return {};
  return std::string_view(blocks_[c.block].data() + c.begin, c.size);
}

QString TextRows::qtext(std::size_t row, int column) const {
  const std::string_view bytes = text(row, column);
  return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

} // namespace zarizo::store
