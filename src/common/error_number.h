#pragma once

#include <exception>
#include <string_view>

namespace marlowen {

// The run-time error numbers the program raises; a batch file only ever sees exit status 1.
enum class ErrorNumber {
  illegalFunctionCall = 5,  // negative digit, missing kludge end, drive that does not exist
  overflow = 6,             // a number outside -32768..32767
  outOfMemory = 7,          // no room left for texts or word lists
  subscriptOutOfRange = 9,  // more than 25 words for a word list
  stringTooLong = 15,       // a text longer than 8,174 bytes
  fileNotFound = 53,
  deviceIoError = 57,
  diskFull = 61,
  permissionDenied = 70,     // write-protected disk, sharing or lock violation
  pathFileAccessError = 75,  // read-only file, or one that cannot be opened for writing
  pathNotFound = 76,
};

// What the error number means, for tests and for developers reading a failure.
std::string_view meaningOf(ErrorNumber number);

// A failed operation. Thrown where the failure happens and caught only by the error trap.
class RunError : public std::exception {
 public:
  explicit RunError(ErrorNumber number) : number_(number) {}
  ErrorNumber number() const { return number_; }
  const char* what() const noexcept override;

 private:
  ErrorNumber number_;
};

// The longest text the program holds: a message text of more bytes is error 15.
inline constexpr std::size_t textLimit = 8174;

}  // namespace marlowen
