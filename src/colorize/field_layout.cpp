#include "colorize/field_layout.h"

#include <cstddef>

#include "core/color_table.h"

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

std::int16_t wordAsInt(std::span<const Text> words, int n) {
  return roundToInt(valueOf(commandWord(words, n)));
}

std::string_view wordAsColorCode(std::span<const Text> words, int n) {
  return colorCode(wordAsInt(words, n));
}

// The last field's length goes through the 32-bit conversion; only its low 16 bits count,
// read as a signed number, so 65536 gives 0 and 40000 a negative length.
std::int16_t lastFieldLength(std::span<const Text> words) {
  auto wide = static_cast<std::uint32_t>(
      roundToLong(valueOf(commandWord(words, lengthWordOf(kFieldCount)))));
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
// empty text raises exactly what the first cut would.
void checkCuts(const FieldLayout& layout) {
  for (const FieldSpec& fieldSpec : layout.fields)
    if (fieldSpec.exists) midView(std::string_view{}, fieldSpec.start, fieldSpec.length);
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

}  // namespace kroma
