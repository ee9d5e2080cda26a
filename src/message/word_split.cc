#include "message/word_split.h"

#include "common/error_number.h"

namespace marlowen {

void splitWords(std::string_view text, std::string_view separators, WordList& target) {
  for (std::string& word : target.word) {
    word.clear();
  }
  target.count = 0;
  bool inWord = false;
  for (const char byte : text) {
    if (separators.find(byte) != std::string_view::npos) {
      inWord = false;
      continue;
    }
    if (!inWord) {
      if (target.count == WordList::capacity) {
        throw RunError(ErrorNumber::subscriptOutOfRange);
      }
      ++target.count;
      inWord = true;
    }
    target.word[static_cast<std::size_t>(target.count)] += byte;
  }
}

}  // namespace marlowen
