/*
 * Compares and folds names byte by byte through foldedLetter, so the result does not depend on the
 * locale.
 */
#include "common/letter_case.h"

#include <algorithm>

namespace marlowen {

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  // Most names compared are written in the same case: equal bytes need no folding.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // The size test before this keeps std::equal from reading past the end of b.
           return x == y || foldedLetter(x) == foldedLetter(y);
         });
}

bool endsWithIgnoringCase(std::string_view name, std::string_view ending) {
  // The size test must come first: for "MSG" and ".MSG", 3 - 4 wraps around and substr throws.
  return name.size() >= ending.size() &&
         sameIgnoringCase(name.substr(name.size() - ending.size()), ending);
}

std::string foldedName(std::string_view name) {
  std::string folded(name);
  std::transform(folded.begin(), folded.end(), folded.begin(), foldedLetter);
  return folded;
}

bool hasListedName(std::string_view name, std::string_view extension) {
  return name.size() > extension.size() && endsWithIgnoringCase(name, extension);
}

}  // namespace marlowen
