#include "colorize/field_layout.h"

#include <cstddef>
#include <optional>
#include <string>

#include "base/color_table.h"
#include "base/error.h"

namespace kroma {
namespace {

int startWordOf(int field) {
  return 3 * field + 2;
}
int lengthWordOf(int field) {
  return 3 * field + 3;
}
int colorWordOf(int field) {
  return 3 * field + 4;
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

std::int16_t wordAsInt(std::span<const Text> words, int n) {
  return usingWord(n, [&] { return roundToInt(valueOf(commandWord(words, n))); });
}

// A colour word gives its colour by number or by name ("red", "light-blue").
std::string_view wordAsColorCode(std::span<const Text> words, int n) {
  if (const std::optional<int> named = colorNumberOfName(commandWord(words, n)))
    return colorCode(*named);
  return usingWord(n, [&] { return colorCode(wordAsInt(words, n)); });
}

// The last field's length goes through the 32-bit conversion; only its low 16 bits count,
// read as a signed number, so 65536 gives 0 and 40000 a negative length.
std::int16_t lastFieldLength(std::span<const Text> words) {
  const int n = lengthWordOf(kFieldCount);
  auto wide = static_cast<std::uint32_t>(
      usingWord(n, [&] { return roundToLong(valueOf(commandWord(words, n))); }));
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(wide & 0xFFFFu));
}

FieldSpec& fieldAt(FieldLayout& layout, int field) {
  return layout.fields[static_cast<std::size_t>(field - 1)];
}

void convertStartsAndLengths(std::span<const Text> words, FieldLayout& layout) {
  for (int field = 1; field <= kFieldCount; ++field) {
    FieldSpec& fieldSpec = fieldAt(layout, field);
    fieldSpec.start = wordAsInt(words, startWordOf(field));
    fieldSpec.length =
        field == kFieldCount ? lastFieldLength(words) : wordAsInt(words, lengthWordOf(field));
    fieldSpec.exists = field == 1 || !commandWord(words, startWordOf(field)).empty();
    if (fieldSpec.exists) layout.lastField = field;
  }
}

// The one-colour form 'in out 0 n 1 80' colours whole lines with the header colour; the test is
// on the exact texts, so '01' or '80.0' do not qualify.
std::string_view firstFieldCode(std::span<const Text> words, std::string_view headerCode) {
  if (textEquals(commandWord(words, 5), "1") && textEquals(commandWord(words, 6), "80"))
    return headerCode;
  return wordAsColorCode(words, colorWordOf(1));
}

// Cutting raises for a bad start or length whatever the line holds, so checking against the
// empty text raises exactly what the first cut would. The start is checked before the length.
void checkCuts(const FieldLayout& layout) {
  for (int field = 1; field <= kFieldCount; ++field) {
    const FieldSpec& fieldSpec = layout.fields[static_cast<std::size_t>(field - 1)];
    if (!fieldSpec.exists) continue;
    const int word = fieldSpec.start < 1 ? startWordOf(field) : lengthWordOf(field);
    usingWord(word, [&] { midView(std::string_view{}, fieldSpec.start, fieldSpec.length); });
  }
}

void convertOtherColors(std::span<const Text> words, FieldLayout& layout) {
  for (int field = 2; field <= kFieldCount; ++field)
    if (!commandWord(words, colorWordOf(field)).empty())
      fieldAt(layout, field).code = wordAsColorCode(words, colorWordOf(field));
}

}  // namespace

std::string_view commandWord(std::span<const Text> words, int n) {
  if (n < 1 || static_cast<std::size_t>(n) > words.size()) return {};
  return words[static_cast<std::size_t>(n - 1)];
}

std::string_view headerCodeOf(std::span<const Text> words) {
  return wordAsColorCode(words, 4);
}

FieldLayout deriveFieldLayout(std::span<const Text> words) {
  FieldLayout layout;
  layout.headerCode = headerCodeOf(words);
  convertStartsAndLengths(words, layout);
  layout.fields[0].code = firstFieldCode(words, layout.headerCode);
  checkCuts(layout);
  convertOtherColors(words, layout);
  return layout;
}

std::int16_t headerCountOf(std::span<const Text> words) {
  return wordAsInt(words, 3);
}

std::string wordMeaning(int n) {
  if (n == 3) return "the header count";
  if (n == 4) return "the header colour";
  if (n < startWordOf(1) || n > colorWordOf(kFieldCount)) return {};
  const int field = (n - 2) / 3;
  const std::string ofField = " of field " + std::to_string(field);
  if (n == startWordOf(field)) return "the start" + ofField;
  if (n == lengthWordOf(field)) return "the length" + ofField;
  return "the colour" + ofField;
}

}  // namespace kroma
