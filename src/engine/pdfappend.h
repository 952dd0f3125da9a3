#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <vector>

class QIODevice;

namespace norva::engine {

// Joins two PDF documents written by Qt's PDF writer into one, so that two
// threads can each write part of the pages of a report.
//
// The first document was written to `out` (`firstSize` bytes from where it
// starts); `firstTail` holds its last bytes, from the last page on (at least
// the page tree, the cross-reference table and the trailer). The objects of
// the `second` document (a seekable device) are appended to `out`,
// renumbered after the first document's, together with a page tree that
// holds the pages of both in the order `fromSecond` gives: one entry a page
// of the result, true where the next page of the second document comes.
// This is an incremental update of the first document: it stays as it was
// written and the update replaces its page tree.
//
// Throws OutputError when a write fails, std::runtime_error when a document
// is not what Qt writes or the pages do not add up.
void appendPdfDocument(QIODevice& out, qint64 firstSize, const QByteArray& firstTail,
                       QIODevice& second, const std::vector<bool>& fromSecond);

} // namespace norva::engine
