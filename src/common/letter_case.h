#pragma once

#include <string>
#include <string_view>

namespace marlowen {

// The letter-case rule for file names, as DOS compares them: A-Z and a-z are the same letter,
// every other byte stands for itself. ("a.MSG", "A.msg") -> true; ("\x84", "\x8E") -> false.
bool sameIgnoringCase(std::string_view a, std::string_view b);
bool endsWithIgnoringCase(std::string_view name, std::string_view ending);
// One byte of a folded name: A-Z made lower case, every other byte as it is.
constexpr char foldedLetter(char byte) {
  return (byte >= 'A' && byte <= 'Z') ? static_cast<char>(byte - 'A' + 'a') : byte;
}
// The name with A-Z made lower case: two names are the same ignoring case exactly when their
// folded names are equal. "Q-00109L.006" -> "q-00109l.006".
std::string foldedName(std::string_view name);
// Whether the listing of `extension` files keeps a file of this name: one longer than the
// extension that ends in it in any letter case. ("a.msg", ".MSG") -> true; (".MSG", ".MSG") and
// ("a.msgold", ".MSG") -> false.
bool hasListedName(std::string_view name, std::string_view extension);

}  // namespace marlowen
