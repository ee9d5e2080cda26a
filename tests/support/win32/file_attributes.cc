/*
 * Sets and clears the DOS attributes of test files. The three setters go through addAttributes,
 * which throws on failure, while makeOrdinary clears what they set and ignores failure, as fits
 * its use in cleanup.
 */
#include "support/win32/file_attributes.h"

#include <windows.h>

#include <stdexcept>

#include "support/temp_folder.h"

namespace marlowen::testing {
namespace {

void addAttributes(const std::filesystem::path& file, DWORD added) {
  const DWORD attributes = GetFileAttributesW(file.c_str());
  // FILE_ATTRIBUTE_NORMAL is valid only alone, so it is taken out before another attribute is
  // added; the others are kept.
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      SetFileAttributesW(file.c_str(), (attributes & ~FILE_ATTRIBUTE_NORMAL) | added) == 0) {
    throw std::runtime_error("cannot set the attributes of " + file.string());
  }
}

}  // namespace

void makeReadOnly(const std::filesystem::path& file) {
  addAttributes(file, FILE_ATTRIBUTE_READONLY);
}

void makeHidden(const std::filesystem::path& file) {
  addAttributes(file, FILE_ATTRIBUTE_HIDDEN);
}

void makeSystemFile(const std::filesystem::path& file) {
  addAttributes(file, FILE_ATTRIBUTE_SYSTEM);
}

void makeOrdinary(const std::filesystem::path& file) {
  const DWORD attributes = GetFileAttributesW(file.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    constexpr DWORD dosOnly =
        FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    const DWORD kept = attributes & ~dosOnly;
    // Having no attribute left is written as NORMAL: a file that was only read-only becomes
    // NORMAL, one with the archive attribute too keeps that.
    static_cast<void>(SetFileAttributesW(file.c_str(), kept == 0 ? FILE_ATTRIBUTE_NORMAL : kept));
  }
}

}  // namespace marlowen::testing
