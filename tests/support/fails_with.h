#pragma once

#include <gmock/gmock.h>

#include "common/error_number.h"

namespace marlowen::testing {

// Matches a callable that throws RunError with `number`:
// EXPECT_THAT([&] { textToNumber("40000"); }, failsWith(ErrorNumber::overflow));
inline auto failsWith(ErrorNumber number) {
  return ::testing::Throws<RunError>(::testing::Property(&RunError::number, number));
}

}  // namespace marlowen::testing
