/*
 * Checks ChunkedList of QString against a plain QList holding the same numbered strings, first for
 * reading and editing at sizes around the chunk edges, then for sharing. Copies of a list start
 * out on the same storage, and an edit may reach only the copy. The sharing test compares element
 * addresses to see which chunks were duplicated, and the equality test compares lists whose
 * storage and contents differ independently.
 */
#include "features/message/domain/entities/state/chunked_list.h"

#include "support/print_qstring.h"

#include <gtest/gtest.h>

namespace zarizo {
namespace chunked_list_test {

using Texts = ChunkedList<QString>;
constexpr qsizetype kChunk = Texts::chunkSize;

QList<QString> numbered(qsizetype count) {
  QList<QString> out;
  for (qsizetype i = 0; i < count; ++i)
    out.append(QString::number(i));
  return out;
}

// Sizes around the chunk boundaries, where an index maps to the next chunk.
class ChunkedListSizes : public ::testing::TestWithParam<qsizetype> {};

TEST_P(ChunkedListSizes, ReadsAndMovesElementsAsAPlainList) {
  const QList<QString> plain = numbered(GetParam());
  const Texts list(plain);
  ASSERT_EQ(list.size(), plain.size());
  EXPECT_EQ(list.toList(), plain);
  EXPECT_TRUE(list == plain);
  EXPECT_EQ(QList<QString>(list.cbegin(), list.cend()), plain);
  for (qsizetype i = 0; i < plain.size(); ++i)
    ASSERT_EQ(list[i], plain[i]) << i;
  // Starting at 1 and taking a whole chunk's length makes the slice straddle the first boundary in
  // the longer lists, while at sizes 0 and 1 it starts past or at the end.
  EXPECT_EQ(list.mid(1, kChunk), plain.mid(1, kChunk));
  EXPECT_EQ(list.indexOf(QStringLiteral("absent")), -1);

  // Every edit that moves elements keeps the order a QList would have.
  for (qsizetype at : {qsizetype(0), plain.size() / 2, plain.size()}) {
    Texts inserted = list;
    QList<QString> expected = plain;
    inserted.insert(at, QStringLiteral("new"));
    expected.insert(at, QStringLiteral("new"));
    EXPECT_EQ(inserted.toList(), expected) << "insert at " << at;
    // Removing the same index must undo the insert, whatever chunk layout the two edits leave
    // behind.
    inserted.removeAt(at);
    EXPECT_TRUE(inserted == list) << "removed at " << at;
  }
  Texts grown = list;
  grown.append(QStringLiteral("last"));
  EXPECT_EQ(grown.last(), QStringLiteral("last"));
  EXPECT_EQ(grown.size(), plain.size() + 1);
  EXPECT_EQ(list.size(), plain.size()) << "the copy grew, not the list it came from";
}

INSTANTIATE_TEST_SUITE_P(AroundChunkEdges, ChunkedListSizes,
                         ::testing::Values(0, 1, kChunk - 1, kChunk, kChunk + 1, 2 * kChunk, 5 * kChunk + 7));

TEST(ChunkedList, ReplacingOneElementCopiesOnlyItsChunk) {
  const Texts original(numbered(4 * kChunk + 3));
  Texts edited = original;
  EXPECT_TRUE(edited.isSharedWith(original));
  // Offset 5 of the third chunk, given chunks larger than that: full chunks lie on both sides, and
  // a short one of 3 elements ends the list.
  const qsizetype at = 2 * kChunk + 5;
  edited.replace(at, QStringLiteral("changed"));

  EXPECT_FALSE(edited.isSharedWith(original));
  EXPECT_EQ(original[at], QString::number(at)) << "the original keeps its element";
  EXPECT_EQ(edited[at], QStringLiteral("changed"));
  // Indexing the non-const copy must not detach storage, or the addresses would differ in
  // untouched chunks too.
  for (qsizetype i = 0; i < original.size(); ++i) {
    const bool sameChunk = i / kChunk == at / kChunk;
    // Untouched chunks are the same storage; the touched one is a copy.
    EXPECT_EQ(&edited[i] == &original[i], !sameChunk) << i;
  }
}

TEST(ChunkedList, EqualityLooksOnlyAtChunksThatDiffer) {
  const Texts original(numbered(3 * kChunk));
  Texts edited = original;
  edited.replace(kChunk + 1, QStringLiteral("x"));
  EXPECT_FALSE(edited == original);
  // Writing the old text back leaves the second chunk stored apart but equal, so comparing storage
  // alone would give the wrong answer.
  edited.replace(kChunk + 1, QString::number(kChunk + 1));
  EXPECT_TRUE(edited == original) << "equal elements in the copied chunk";
  EXPECT_TRUE(Texts(numbered(3 * kChunk)) == original) << "built apart, equal elements";
  EXPECT_FALSE(Texts(numbered(3 * kChunk - 1)) == original);
}

} // namespace chunked_list_test
} // namespace zarizo
