#include "message/word_split.h"

#include <algorithm>

#include "common/error_number.h"

namespace marlowen {

void splitWords(std::string_view text, std::string_view separators, WordList& target) {
  // Words after `count` are always empty, so only the ones in use need clearing.
  for (std::int16_t word = 1; word <= target.count; ++word) {
    target.word[static_cast<std::size_t>(word)].clear();
  }
  target.count = 0;
  const auto isSeparator = [separators](char byte) {
    return std::find(separators.begin(), separators.end(), byte) != separators.end();
  };
  const auto end = text.end();
  auto position = text.begin();
  while (true) {
    const auto wordStart = std::find_if_not(position, end, isSeparator);
    if (wordStart == end) {
      return;
    }
    if (target.count == WordList::capacity) {
      throw RunError(ErrorNumber::subscriptOutOfRange);
    }
    position = std::find_if(wordStart, end, isSeparator);
    ++target.count;
    target.word[static_cast<std::size_t>(target.count)].assign(wordStart, position);
  }
}

}  // namespace marlowen
