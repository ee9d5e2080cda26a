/*
 * Splits a text in one forward pass that alternates between skipping separators and measuring a
 * word.
 */
#include "message/word_split.h"

#include "common/error_number.h"

namespace marlowen {

void splitWords(std::string_view text, const SeparatorSet& separators, WordList& target) {
  // Words after `count` are always empty, so only the ones in use need clearing.
  for (std::int16_t word = 1; word <= target.count; ++word) {
    target.word[static_cast<std::size_t>(word)] = {};
  }
  target.count = 0;
  const std::size_t end = text.size();
  std::size_t position = 0;
  while (true) {
    while (position < end && separators.contains(text[position])) {
      ++position;
    }
    if (position == end) {
      return;
    }
    // Checked before the word is stored, so a 26th word leaves the first 25 in the list with count
    // at 25.
    if (target.count == WordList::capacity) {
      throw RunError(ErrorNumber::subscriptOutOfRange);
    }
    const std::size_t wordStart = position;
    // The start is a non-separator byte, so each word has at least one byte and the loop moves on.
    position = separators.nextSeparator(text, position);
    ++target.count;
    target.word[static_cast<std::size_t>(target.count)] =
        text.substr(wordStart, position - wordStart);
  }
}

}  // namespace marlowen
