#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace marlowen {

// Words 1 to `count` of the last split into this list; word 0 and the words after `count` are
// empty, so asking for word `count` after a split that found nothing gives the empty text. The
// words are views into the text that was split: they hold only while that text lives unchanged.
struct WordList {
  static constexpr int capacity = 25;

  std::array<std::string_view, capacity + 1> word;
  std::int16_t count = 0;
};

// The bytes that separate words, as a table made once for each kind of split.
class SeparatorSet {
 public:
  constexpr explicit SeparatorSet(std::string_view separators)
      : onlySeparator_(separators.size() == 1 ? separators.front() : '\0'),
        single_(separators.size() == 1) {
    for (const char separator : separators) {
      isSeparator_[static_cast<unsigned char>(separator)] = true;
    }
  }
  constexpr bool contains(char byte) const {
    return isSeparator_[static_cast<unsigned char>(byte)];
  }
  // Where the next separator at or after `from` stands, or the text's end.
  std::size_t nextSeparator(std::string_view text, std::size_t from) const {
    if (single_) {
      // One separator (blanks, backslashes): a library search, much faster on long words.
      const std::size_t found = text.find(onlySeparator_, from);
      return found == std::string_view::npos ? text.size() : found;
    }
    while (from < text.size() && !contains(text[from])) {
      ++from;
    }
    return from;
  }

 private:
  std::array<bool, 256> isSeparator_{};
  char onlySeparator_;
  bool single_;
};

// Replaces the whole list with the maximal runs of non-separator bytes of `text`. A 26th word is
// error 9. splitWords("/A//B/", SeparatorSet("/"), list) -> count 2, "A", "B".
void splitWords(std::string_view text, const SeparatorSet& separators, WordList& target);

inline constexpr SeparatorSet blanks(" ");
inline constexpr SeparatorSet fieldSeparators("\t/");
inline constexpr SeparatorSet backslashes("\\");
inline constexpr SeparatorSet addressSeparators(":/.");

// The program's four splits. Three of them share one list (the program's sharedWords), so a
// caller takes what it needs before the next split into it; paths have a list of their own
// (pathWords), so the subject's words survive while each path is taken apart.
inline void splitAtBlanks(std::string_view text, WordList& sharedWords) {
  splitWords(text, blanks, sharedWords);
}
inline void splitFields(std::string_view text, WordList& sharedWords) {
  splitWords(text, fieldSeparators, sharedWords);
}
inline void splitPath(std::string_view text, WordList& pathWords) {
  splitWords(text, backslashes, pathWords);
}
inline void splitAddress(std::string_view text, WordList& sharedWords) {
  splitWords(text, addressSeparators, sharedWords);
}

}  // namespace marlowen
