/*
 * Folds sample lines into a map of taken byte positions, reads column starts off that map and
 * turns them into layout fields. Body marks add up, so the order of those lines does not matter,
 * while a header line replaces the one before it. With no lines given, the result is the single
 * column 1.
 */
#include "colorize/auto_layout.h"

#include <algorithm>

namespace kroma {
namespace {

void markTaken(std::string_view line, std::vector<bool>& taken) {
  if (taken.size() < line.size()) taken.resize(line.size(), false);
  for (std::size_t at = 0; at < line.size(); ++at)
    if (line[at] != ' ') taken[at] = true;
}

}  // namespace

void ColumnFinder::addBodyLine(std::string_view line) {
  if (line.empty()) return;
  anyBodyLine_ = true;
  markTaken(line, bodyTaken_);
}

void ColumnFinder::addHeaderLine(std::string_view line) {
  lastHeaderTaken_.assign(line.size(), false);
  markTaken(line, lastHeaderTaken_);
}

// A column starts right after each run of gutters that has a taken position on both sides: the
// leading gutters belong to column 1, the gutters behind every line to none.
std::vector<int> ColumnFinder::columnStarts() const {
  const std::vector<bool>& taken = anyBodyLine_ ? bodyTaken_ : lastHeaderTaken_;
  std::vector<int> starts{1};
  bool takenBefore = false;
  for (std::size_t at = 0; at < taken.size() && starts.size() < kFieldCount; ++at) {
    if (!taken[at]) continue;
    // The test of takenBefore comes first, so at is at least 1 here and at - 1 cannot wrap. For "
    // ab  cd" the starts are 1 and 7.
    if (takenBefore && !taken[at - 1]) starts.push_back(static_cast<int>(at) + 1);
    takenBefore = true;
  }
  return starts;
}

FieldLayout foundFieldLayout(std::string_view headerCode,
                             std::span<const std::string_view> columnCodes,
                             std::span<const int> starts) {
  // The codes are kept as views, so their text must outlive the layout. At most kFieldCount starts
  // fit in fields.
  FieldLayout layout;
  layout.headerCode = headerCode;
  for (std::size_t k = 0; k < starts.size(); ++k) {
    // The gutter behind a column counts towards its length: starts 1 and 7 give lengths 6 and
    // kToLineEnd.
    const int length = k + 1 < starts.size() ? starts[k + 1] - starts[k] : kToLineEnd;
    layout.fields[k] = FieldSpec{.start = static_cast<std::int16_t>(starts[k]),
                                 .length = static_cast<std::int16_t>(length),
                                 .exists = true,
                                 .code = columnCodes[k % columnCodes.size()]};
  }
  layout.lastField = static_cast<int>(starts.size());
  return layout;
}

}  // namespace kroma
