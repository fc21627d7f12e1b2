// Layouts for the colorizer tests, written as values: how the run request reads them from the
// command words is tested with the run request (tests/app/run_request_test.cpp).
#pragma once

#include <cstdint>
#include <initializer_list>

#include "base/color_table.h"
#include "base/error.h"
#include "colorize/field_layout.h"

namespace kroma::testing_layouts {

inline constexpr int kNoColor = -1;

/// A field of `length` bytes from column `start` in colour `color` (kNoColor: uncoloured); a
/// field that is not there (`exists` false) may still have a colour, which is written in its
/// place between the fields before and after it.
struct Field {
  int start = 0;
  int length = 0;
  int color = kNoColor;
  bool exists = true;
};

/// A field that is not there, with the colour `color`.
inline Field absentField(int color = kNoColor) {
  return Field{0, 0, color, false};
}

/// `headerCount` header lines in colour `headerColor`, then the fields from field 1 on.
inline ColorizeLayout layoutOf(int headerCount, int headerColor,
                               std::initializer_list<Field> fields) {
  ColorizeLayout result;
  result.headerCount = static_cast<std::int16_t>(headerCount);
  result.layout.headerCode = colorCode(headerColor);
  int field = 0;
  for (const Field& given : fields) {
    FieldSpec& entry = result.layout.fields[static_cast<std::size_t>(field++)];
    entry.start = static_cast<std::int16_t>(given.start);
    entry.length = static_cast<std::int16_t>(given.length);
    entry.exists = given.exists;
    if (given.color != kNoColor) entry.code = colorCode(given.color);
    if (given.exists) result.layout.lastField = field;
  }
  return result;
}

/// `layout` with an error of the words it was read from kept, raised when the first line is
/// planned.
inline ColorizeLayout withLayoutError(ColorizeLayout layout, int error) {
  layout.layoutError = KromaError(error, 0);
  return layout;
}

/// `layout` with a bad header count kept, raised when the first line is planned and its
/// coloured length is known to fit.
inline ColorizeLayout withHeaderCountError(ColorizeLayout layout, int error) {
  layout.headerCountError = KromaError(error, 0);
  return layout;
}

}  // namespace kroma::testing_layouts
