/*
 * Turns the number at the front of a text into a signed 16-bit value without floating point.
 * textToNumber answers short runs of plain digits itself; otherwise it skips leading blanks and
 * hands the rest to readBasePrefixed when it starts with "&", or else to readDecimal. Both stop at
 * the first byte that does not fit, ignore what follows, and give 0 when they find no digits. They
 * differ on values that are too large: readDecimal ends in an overflow error, readBasePrefixed in
 * 0.
 */
#include "common/text_to_number.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "common/error_number.h"

namespace marlowen {
namespace {

bool isDecimalDigit(char byte) {
  return byte >= '0' && byte <= '9';
}

int digitValue(char byte) {
  if (byte >= '0' && byte <= '9') {
    return byte - '0';
  }
  if (byte >= 'A' && byte <= 'Z') {
    return byte - 'A' + 10;
  }
  if (byte >= 'a' && byte <= 'z') {
    return byte - 'a' + 10;
  }
  // Higher than every base used here, so such a byte ends the digit loop in readBasePrefixed.
  return 99;
}

// The range is checked before narrowing, because the cast alone would turn 40000 into -25536.
std::int16_t asSigned16(long value) {
  if (value < -32768 || value > 32767) {
    throw RunError(ErrorNumber::overflow);
  }
  return static_cast<std::int16_t>(value);
}

// "&H", "&B", "&O", "&Q" or "&" and an octal digit: the digits form a 16-bit pattern taken as
// signed, and 0 when there are none or they need more than 16 bits.
std::int16_t readBasePrefixed(std::string_view text) {
  // Octal unless a letter changes it: "&17" and "&O17" both give 15.
  int base = 8;
  std::size_t position = 1;
  if (position < text.size()) {
    switch (text[position]) {
      case 'H':
      case 'h':
        base = 16;
        ++position;
        break;
      case 'B':
      case 'b':
        base = 2;
        ++position;
        break;
      case 'O':
      case 'o':
      case 'Q':
      case 'q':
        ++position;
        break;
      default:
        break;
    }
  }
  unsigned long pattern = 0;
  for (; position < text.size() && digitValue(text[position]) < base; ++position) {
    pattern = pattern * static_cast<unsigned long>(base) +
              static_cast<unsigned long>(digitValue(text[position]));
    // Tested after each digit, so the pattern cannot overflow however long the text is. "&H10000"
    // ends here, while "&H0000FFFF" passes and gives -1.
    if (pattern > 0xFFFF) {
      return 0;
    }
  }
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(pattern));
}

// Sign, digits, fraction and exponent, rounded down exactly: the digits are kept as text so
// that 32767.99999999999999 stays below 32768 instead of rounding up in floating point.
std::int16_t readDecimal(std::string_view text) {
  std::size_t position = 0;
  bool negative = false;
  if (position < text.size() && (text[position] == '+' || text[position] == '-')) {
    negative = text[position] == '-';
    ++position;
  }
  std::string digits;
  long fractionDigits = 0;
  for (; position < text.size() && isDecimalDigit(text[position]); ++position) {
    digits += text[position];
  }
  if (position < text.size() && text[position] == '.') {
    for (++position; position < text.size() && isDecimalDigit(text[position]); ++position) {
      digits += text[position];
      ++fractionDigits;
    }
  }
  if (digits.empty()) {
    return 0;
  }
  long exponent = 0;
  if (position < text.size() && (text[position] == 'E' || text[position] == 'e' ||
                                 text[position] == 'D' || text[position] == 'd')) {
    // Without digits after the letter the exponent stays 0, so "2E" is 2.
    std::size_t exponentPosition = position + 1;
    bool negativeExponent = false;
    if (exponentPosition < text.size() &&
        (text[exponentPosition] == '+' || text[exponentPosition] == '-')) {
      negativeExponent = text[exponentPosition] == '-';
      ++exponentPosition;
    }
    for (; exponentPosition < text.size() && isDecimalDigit(text[exponentPosition]);
         ++exponentPosition) {
      // Further digits are dropped once the exponent reaches seven, which keeps it within a long.
      if (exponent < 1'000'000) {
        exponent = exponent * 10 + (text[exponentPosition] - '0');
      }
    }
    if (negativeExponent) {
      exponent = -exponent;
    }
  }

  // Leading zeros go before the digits are counted, or "0000012" would count as seven whole digits
  // and overflow. A zero returns before the size test, so "0E99" is 0.
  const std::size_t firstSignificant = digits.find_first_not_of('0');
  if (firstSignificant == std::string::npos) {
    return 0;
  }
  digits.erase(0, firstSignificant);
  // The value is digits x 10^scale; the whole part has digits.size() + scale digits.
  const long scale = exponent - fractionDigits;
  // "1.5E2" has digits "15" and scale 1, so three whole digits: 150. "0.001" has digits "1" and
  // scale -3, which gives -2.
  const long wholeDigits = static_cast<long>(digits.size()) + scale;
  if (wholeDigits > 6) {
    throw RunError(ErrorNumber::overflow);
  }
  long whole = 0;
  bool fractionLeft = false;
  for (long index = 0; index < std::max(wholeDigits, 0L); ++index) {
    const char digit = index < static_cast<long>(digits.size()) ? digits[index] : '0';
    whole = whole * 10 + (digit - '0');
  }
  // Starts at 0 when wholeDigits is negative, since every digit then belongs to the fraction.
  for (long index = std::max(wholeDigits, 0L); index < static_cast<long>(digits.size()); ++index) {
    fractionLeft = fractionLeft || digits[index] != '0';
  }
  if (negative) {
    // Rounding down takes a negative value away from zero: "-1.5" gives -2, "-1.0" stays -1, and
    // "-32768.5" becomes -32769, which overflows.
    whole = fractionLeft ? -whole - 1 : -whole;
  }
  return asSigned16(whole);
}

}  // namespace

std::int16_t textToNumber(std::string_view text) {
  // The common case, one to four digits and nothing else, needs none of the rules below.
  if (!text.empty() && text.size() <= 4) {
    // Four digits reach 9999 at most, so this path needs no range check.
    std::int16_t value = 0;
    std::size_t digits = 0;
    for (; digits < text.size() && isDecimalDigit(text[digits]); ++digits) {
      value = static_cast<std::int16_t>(value * 10 + (text[digits] - '0'));
    }
    if (digits == text.size()) {
      return value;
    }
  }
  const auto start = std::find_if(text.begin(), text.end(), [](char byte) {
    return byte != ' ' && byte != '\t' && byte != '\n';
  });
  if (start == text.end()) {
    return 0;
  }
  text.remove_prefix(static_cast<std::size_t>(start - text.begin()));
  if (text.front() == '&') {
    return readBasePrefixed(text);
  }
  return readDecimal(text);
}

}  // namespace marlowen
