#include "message/word_split.h"

#include "common/error_number.h"

namespace marlowen {

void splitWords(std::string_view text, const SeparatorSet& separators, WordList& target) {
  // Words after `count` are always empty, so only the ones in use need clearing.
  for (std::int16_t word = 1; word <= target.count; ++word) {
    target.word[static_cast<std::size_t>(word)].clear();
  }
  target.count = 0;
  const auto isSeparator = [&separators](char byte) { return separators.contains(byte); };
  const std::size_t end = text.size();
  std::size_t position = 0;
  while (true) {
    while (position < end && isSeparator(text[position])) {
      ++position;
    }
    if (position == end) {
      return;
    }
    if (target.count == WordList::capacity) {
      throw RunError(ErrorNumber::subscriptOutOfRange);
    }
    const std::size_t wordStart = position;
    while (position < end && !isSeparator(text[position])) {
      ++position;
    }
    ++target.count;
    target.word[static_cast<std::size_t>(target.count)].assign(
        text.substr(wordStart, position - wordStart));
  }
}

}  // namespace marlowen
