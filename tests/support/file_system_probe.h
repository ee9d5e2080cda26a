#pragma once

#include <filesystem>
#include <string>

// What the file system under a folder does, asked of the file system itself and not of the
// platform: a test that needs what not every file system gives (FAT and exFAT, often through
// FUSE on USB sticks and in containers; NTFS; a Mac's default volume) skips with its reason
// where the answer is no.
namespace marlowen::testing {

enum class LetterCases {
  toldApart,  // "a" and "A" are two names
  oneFile,    // either spelling finds the one file (NTFS, a Mac's default volume)
  twoFiles,   // either spelling finds it, as two files to the kernel (FAT, exFAT through FUSE)
};
LetterCases letterCasesIn(const std::filesystem::path& folder);

// Whether a symbolic link can be made there.
bool makesLinks(const std::filesystem::path& folder);
// Whether a file made read-only (makeReadOnly) stays so.
bool keepsReadOnly(const std::filesystem::path& folder);
// Whether a modification time set on its own (std::filesystem::last_write_time) stays as set,
// on whole even seconds (exFAT through FUSE takes it for the time of the call).
bool keepsModificationTimes(const std::filesystem::path& folder);
// Whether a file of that name can be made there.
bool takesName(const std::filesystem::path& folder, const std::string& name);

// The reasons the tests give when they skip.
inline constexpr const char* noLetterCases =
    "the file system here finds a name in any letter case itself";
inline constexpr const char* twoSpellingsTwoFiles =
    "on this file system two spellings of one name are two files to the kernel";
inline constexpr const char* noLinks = "the file system here has no symbolic links";
inline constexpr const char* noReadOnly = "the file system here keeps no read-only mode";
inline constexpr const char* noTimesSet =
    "the file system here does not keep a modification time set on its own";
inline constexpr const char* noSuchNames = "the file system here takes no such file name";

}  // namespace marlowen::testing
