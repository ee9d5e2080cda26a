/*
 * Cuts the program name off a wide command line and turns wide text into OEM code page bytes.
 */
#include "common/win32/win32_paths.h"

#include <windows.h>

#include <limits>

#include "common/error_number.h"
#include "common/win32/error_mapping.h"

namespace marlowen::win32 {

std::wstring_view commandTailOf(std::wstring_view commandLine) {
  bool quoted = false;
  std::size_t position = 0;
  for (; position < commandLine.size(); ++position) {
    const wchar_t character = commandLine[position];
    if (character == L'"') {
      // The quotes only switch blank-matching off and on, so `"A B"C D` is cut after the C.
      quoted = !quoted;
    } else if (!quoted && (character == L' ' || character == L'\t')) {
      break;
    }
  }
  // With no blank found, position equals the size and the tail is empty.
  return commandLine.substr(position);
}

std::string oemBytes(std::wstring_view text) {
  if (text.empty()) {
    return {};
  }
  // The conversion takes its length as an int, so a longer text must be refused before the cast.
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    throw RunError(ErrorNumber::stringTooLong);
  }
  const int length = static_cast<int>(text.size());
  // This first call only measures. The explicit length means no terminator is counted or written.
  const int needed = WideCharToMultiByte(CP_OEMCP, WC_NO_BEST_FIT_CHARS, text.data(), length,
                                         nullptr, 0, nullptr, nullptr);
  if (needed <= 0) {
    throwLastError();
  }
  std::string bytes(static_cast<std::size_t>(needed), '\0');
  if (WideCharToMultiByte(CP_OEMCP, WC_NO_BEST_FIT_CHARS, text.data(), length, bytes.data(), needed,
                          nullptr, nullptr) != needed) {
    throwLastError();
  }
  return bytes;
}

}  // namespace marlowen::win32
