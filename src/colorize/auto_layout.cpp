#include "colorize/auto_layout.h"

#include <algorithm>
#include <string>

namespace kroma {
namespace {

constexpr int kFirstLayoutWord = 5;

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
    if (takenBefore && !taken[at - 1]) starts.push_back(static_cast<int>(at) + 1);
    takenBefore = true;
  }
  return starts;
}

std::span<const Text> autoColorWords(std::span<const Text> words) {
  const std::size_t first = kFirstAutoColorWord - 1;
  if (words.size() <= first) return {};
  const auto rest = words.subspan(first);
  const auto absent =
      std::find_if(rest.begin(), rest.end(), [](const Text& w) { return w.empty(); });
  return rest.first(static_cast<std::size_t>(absent - rest.begin()));
}

std::vector<Text> autoLayoutWords(std::span<const Text> words, std::span<const int> starts) {
  const std::span<const Text> colors = autoColorWords(words);
  std::vector<Text> layout(words.begin(), words.begin() + std::min<std::size_t>(words.size(), 4));
  layout.resize(kFirstLayoutWord - 1);
  for (std::size_t k = 0; k < starts.size(); ++k) {
    const int length = k + 1 < starts.size() ? starts[k + 1] - starts[k] : kToLineEnd;
    layout.push_back(std::to_string(starts[k]));
    // "1 80" as words 5 and 6 would colour field 1 with the header colour; the same length
    // spelled "080" keeps the column's own colour.
    layout.push_back(k == 0 && length == 80 ? "080" : std::to_string(length));
    layout.push_back(colors[k % colors.size()]);
  }
  return layout;
}

}  // namespace kroma
