#include "app/run_request.h"

#include <algorithm>
#include <cstddef>
#include <optional>

#include "app/word_positions.h"
#include "base/color_table.h"
#include "colorize/auto_layout.h"

namespace kroma {
namespace {

using namespace word_positions;

// Word n (from 1) of `words`; the empty text when words holds no entry for it.
std::string_view wordOf(std::span<const Text> words, int n) {
  if (n < 1 || static_cast<std::size_t>(n) > words.size()) return {};
  return words[static_cast<std::size_t>(n - 1)];
}

// Runs what uses command word n; an error it raises is tagged with the word, so that the word
// can be named to the user.
template <typename Use>
auto usingWord(int n, Use&& use) {
  try {
    return use();
  } catch (KromaError& error) {
    error.context().word = n;
    throw;
  }
}

// What `make` gives, or (the optional empty) the error it raised kept in `error`.
template <typename Make>
auto keepingError(std::optional<KromaError>& error, Make&& make)
    -> std::optional<decltype(make())> {
  try {
    return make();
  } catch (const KromaError& raised) {
    error = raised;
    return std::nullopt;
  }
}

std::int16_t wordAsInt(std::span<const Text> words, int n) {
  return usingWord(n, [&] { return roundToInt(valueOf(wordOf(words, n))); });
}

// A colour word gives its colour by number or by name ("red", "light-blue").
std::string_view wordAsColorCode(std::span<const Text> words, int n) {
  if (const std::optional<int> named = colorNumberOfName(wordOf(words, n)))
    return colorCode(*named);
  return usingWord(n, [&] { return colorCode(wordAsInt(words, n)); });
}

// The last field's length goes through the 32-bit conversion; only its low 16 bits count,
// read as a signed number, so 65536 gives 0 and 40000 a negative length.
std::int16_t lastFieldLength(std::span<const Text> words) {
  const int n = lengthWordOf(kFieldCount);
  auto wide = static_cast<std::uint32_t>(
      usingWord(n, [&] { return roundToLong(valueOf(wordOf(words, n))); }));
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(wide & 0xFFFFu));
}

// Field `field` (1 to 8) of a layout, const or not.
template <typename Layout>
auto& fieldAt(Layout& layout, int field) {
  return layout.fields[static_cast<std::size_t>(field - 1)];
}

void convertStartsAndLengths(std::span<const Text> words, FieldLayout& layout) {
  for (int field = 1; field <= kFieldCount; ++field) {
    FieldSpec& entry = fieldAt(layout, field);
    entry.start = wordAsInt(words, startWordOf(field));
    entry.length =
        field == kFieldCount ? lastFieldLength(words) : wordAsInt(words, lengthWordOf(field));
    entry.exists = field == 1 || !wordOf(words, startWordOf(field)).empty();
    if (entry.exists) layout.lastField = field;
  }
}

std::string_view firstFieldCode(std::span<const Text> words, std::string_view headerCode) {
  if (isOneColourForm(wordOf(words, startWordOf(1)), wordOf(words, lengthWordOf(1))))
    return headerCode;
  return wordAsColorCode(words, colorWordOf(1));
}

// Cutting raises for a bad start or length whatever the line holds, so checking against the
// empty text raises exactly what the first cut would. The start is checked before the length.
void checkCuts(const FieldLayout& layout) {
  for (int field = 1; field <= kFieldCount; ++field) {
    const FieldSpec& entry = fieldAt(layout, field);
    if (!entry.exists) continue;
    const int word = entry.start < 1 ? startWordOf(field) : lengthWordOf(field);
    usingWord(word, [&] { midView(std::string_view{}, entry.start, entry.length); });
  }
}

void convertOtherColors(std::span<const Text> words, FieldLayout& layout) {
  for (int field = 2; field <= kFieldCount; ++field)
    if (!wordOf(words, colorWordOf(field)).empty())
      fieldAt(layout, field).code = wordAsColorCode(words, colorWordOf(field));
}

// Converts the words in the order that decides which error comes first, after the header
// colour (given converted): the sixteen starts and lengths, field 1's colour, the start and
// length checks of cutting, then the colours of fields 2..8.
FieldLayout fieldLayoutOf(std::span<const Text> words, std::string_view headerCode) {
  FieldLayout layout;
  layout.headerCode = headerCode;
  convertStartsAndLengths(words, layout);
  layout.fields[0].code = firstFieldCode(words, layout.headerCode);
  checkCuts(layout);
  convertOtherColors(words, layout);
  return layout;
}

WordColor colorOfWord(std::span<const Text> words, int n) {
  WordColor color;
  color.code = keepingError(color.error, [&] { return wordAsColorCode(words, n); }).value_or("");
  return color;
}

// The header count of word 3; 0 with the error kept in `error` when it is no number.
std::int16_t headerCountOf(std::span<const Text> words, std::optional<KromaError>& error) {
  return keepingError(error, [&] { return wordAsInt(words, kHeaderCount); }).value_or(0);
}

FoundColumns foundColumnsOf(const CommandWords& words) {
  FoundColumns found;
  found.headerCount = headerCountOf(words.words(), found.headerCountError);
  found.headerColor = colorOfWord(words.words(), kHeaderColor);
  const std::size_t colors = autoColorWords(words).size();
  for (std::size_t k = 0; k < colors; ++k)
    found.columnColors.push_back(colorOfWord(words.words(), kFirstAutoColor + static_cast<int>(k)));
  return found;
}

RunMode modeOf(const CommandWords& words, const Options& options) {
  if (choosesStrip(words)) return options.allSequences ? RunMode::kStripAll : RunMode::kStrip;
  return options.autoColumns ? RunMode::kColorizeFound : RunMode::kColorizeTyped;
}

}  // namespace

ColorizeLayout typedLayoutOf(std::span<const Text> words) {
  ColorizeLayout result;
  // The header colour is the layout's first word too: a bad one is the layout's error as well.
  const WordColor header = colorOfWord(words, kHeaderColor);
  result.headerColorError = header.error;
  result.layoutError = header.error;
  if (!header.error) {
    if (auto layout =
            keepingError(result.layoutError, [&] { return fieldLayoutOf(words, header.code); }))
      result.layout = *layout;
  }
  result.headerCount = headerCountOf(words, result.headerCountError);
  return result;
}

// The columns are coloured as typed fields of the same starts and lengths would be: the header
// colour, then each column's colour in turn, the first error raised for the word that column's
// colour would stand in.
ColorizeLayout foundLayoutOf(const FoundColumns& found, std::span<const int> starts) {
  ColorizeLayout result;
  result.headerCount = found.headerCount;
  result.headerCountError = found.headerCountError;
  result.headerColorError = found.headerColor.error;
  result.layoutError = found.headerColor.error;
  std::vector<std::string_view> codes;
  for (const WordColor& color : found.columnColors) codes.push_back(color.code);
  for (std::size_t k = 0; k < starts.size() && !result.layoutError; ++k) {
    const WordColor& color = found.columnColors[k % found.columnColors.size()];
    if (!color.error) continue;
    result.layoutError = color.error;
    result.layoutError->context().word = colorWordOf(static_cast<int>(k) + 1);
  }
  if (!result.layoutError) result.layout = foundFieldLayout(found.headerColor.code, codes, starts);
  return result;
}

std::span<const Text> autoColorWords(const CommandWords& words) {
  const std::span<const Text> all = words.words();
  const std::size_t first = kFirstAutoColor - 1;
  if (all.size() <= first) return {};
  const auto rest = all.subspan(first);
  const auto absent =
      std::find_if(rest.begin(), rest.end(), [](const Text& w) { return w.empty(); });
  return rest.first(static_cast<std::size_t>(absent - rest.begin()));
}

RunRequest runRequestOf(CommandWords words, const Options& options) {
  RunRequest request;
  request.options = options;
  request.mode = modeOf(words, options);
  request.input = {words.typedWord(kInput), words.word(kInput)};
  request.output = {words.typedWord(kOutput), words.word(kOutput)};
  if (request.mode == RunMode::kColorizeTyped) request.typedLayout = typedLayoutOf(words.words());
  if (request.mode == RunMode::kColorizeFound) request.found = foundColumnsOf(words);
  request.words = std::move(words);
  return request;
}

RunRequest readRunRequest(const Options& options) {
  std::optional<KromaError> error;
  if (auto words = keepingError(error, [&] { return CommandWords::fromArguments(options.words); }))
    return runRequestOf(std::move(*words), options);
  RunRequest request;
  request.options = options;
  request.wordsError = error;
  return request;
}

}  // namespace kroma
