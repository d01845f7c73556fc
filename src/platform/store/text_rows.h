#pragma once

#include <QString>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zarizo::store {

// Rows of text cells (UTF-8, or NULL) in one buffer, row after row. A bulk
// write or read of many thousand rows then costs no allocation and no text
// conversion per cell: writers encode straight into the buffer, SQLite
// binds and hands back the bytes in place.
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
  std::string &open() { return bytes_; }
  void close();

  bool isNull(std::size_t row, int column) const { return cell(row, column).null; }
  // The cell's bytes (empty for NULL); valid until the rows change.
  std::string_view text(std::size_t row, int column) const;
  QString qtext(std::size_t row, int column) const;

private:
  struct Cell {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool null = false;
  };
  const Cell &cell(std::size_t row, int column) const;

  int columns_;
  std::string bytes_;
  std::size_t open_ = 0; // where the cell being written begins
  std::vector<Cell> cells_;
};

} // namespace zarizo::store
