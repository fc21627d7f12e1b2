// The field layout of the colorize run: the header colour, the header count and up to eight
// column fields (start, length, colour), each given to the colorizer as a value.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/error.h"

namespace kroma {

inline constexpr int kFieldCount = 8;

/// One column field: up to `length` bytes from column `start` (1 = first byte of the line).
struct FieldSpec {
  std::int16_t start = 0;
  std::int16_t length = 0;
  /// Field 1 always exists; fields 2..8 only when given.
  bool exists = false;
  /// The colour sequence written before the field's text; empty for an uncoloured field.
  std::string_view code;
};

/// Everything of the layout that does not depend on the line being coloured.
struct FieldLayout {
  std::string_view headerCode;
  /// fields[0] is field 1.
  std::array<FieldSpec, kFieldCount> fields;
  /// Number of the highest existing field (1 when only field 1 exists).
  int lastField = 1;
};

/// What a colorize run colours by: the layout and the header count, or the errors that making
/// them raised. Each error is kept until the run first needs what it stands for, so that it is
/// raised at the same line and moment as the value would have been used.
struct ColorizeLayout {
  FieldLayout layout;
  std::int16_t headerCount = 0;
  /// A bad header colour: raised before anything is shown for the first line.
  std::optional<KromaError> headerColorError;
  /// The first error of the layout (the header colour's among them): raised when the first
  /// line is planned.
  std::optional<KromaError> layoutError;
  /// A bad header count: raised when the first line is planned, once its coloured length is
  /// known to fit.
  std::optional<KromaError> headerCountError;
};

}  // namespace kroma
