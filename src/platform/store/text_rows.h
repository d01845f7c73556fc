#pragma once

#include <QString>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zarizo::store {

// Rows of text cells (UTF-8, or NULL), row after row. A bulk write or read
// of many thousand rows then costs no allocation and no text conversion per
// cell: writers encode straight into the buffer, SQLite binds and hands back
// the bytes in place.
//
// The bytes sit in blocks of about a megabyte rather than in one buffer: a
// read of tens of megabytes would otherwise copy everything read so far each
// time the buffer doubles, into memory the system has to hand out afresh.
// A row never spans two blocks.
class TextRows {
public:
  explicit TextRows(int columns = 1);

  int columns() const { return columns_; }
  // Complete rows; cells of a row still being appended are not counted.
  std::size_t size() const { return cells_.size() / std::size_t(columns_); }
  bool empty() const { return size() == 0; }
  void reserve(std::size_t rows, std::size_t bytesPerRow);

  // Cells are appended in column order; a row is complete after `columns`.
  void append(std::string_view text);
  void append(const QString &text);
  void appendNull();
  // For a writer that encodes in place: append the cell's bytes to the
  // buffer returned by open(), then close() the cell.
  std::string &open() { return blocks_.back(); }
  void close();

  bool isNull(std::size_t row, int column) const { return cell(row, column).size == kNull; }
  // The cell's bytes (empty for NULL); valid until the rows change.
  std::string_view text(std::size_t row, int column) const;
  QString qtext(std::size_t row, int column) const;

private:
  static constexpr std::uint32_t kNull = UINT32_MAX;
  struct Cell {
    std::uint32_t block = 0;
    std::uint32_t size = 0; // kNull for NULL
    std::size_t begin = 0;  // within the block
  };
  const Cell &cell(std::size_t row, int column) const;
  void pushCell(std::size_t end, bool null);

  int columns_;
  int column_ = 0;       // of the cell being written
  std::size_t open_ = 0; // where the cell being written begins
  std::size_t rowBegin_ = 0;
  std::vector<std::string> blocks_;
  std::vector<Cell> cells_;
};

} // namespace zarizo::store
