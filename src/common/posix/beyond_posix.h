#pragma once

#include <dirent.h>

// The three things the POSIX layer needs that POSIX.1-2008 does not declare, kept here so that
// everything else in the layer builds in strict POSIX mode (.ci/strict-posix.sh). Each is in
// Linux (glibc and musl), FreeBSD, NetBSD, OpenBSD and macOS alike, each only with its system's
// default feature set (no _POSIX_C_SOURCE):
//   flock(2)          <sys/file.h>    the lock `flock DIRECTORY COMMAND` takes;
//   TIOCGWINSZ        <sys/ioctl.h>   the terminal's height;
//   dirent::d_type    <dirent.h>      a file's type as the listing gives it;
// and one that only Linux has, used where it is there:
//   renameat2(2)      <stdio.h>       a move that never replaces (RENAME_NOREPLACE).
namespace marlowen::posix {

// flock(descriptor, LOCK_EX), or with LOCK_NB when `wait` is false: 0, or -1 with errno set
// (EWOULDBLOCK when another holder has it and `wait` is false).
int lockExclusively(int descriptor, bool wait);
// flock(descriptor, LOCK_UN).
void unlock(int descriptor);

// The rows of the terminal at `descriptor`, 0 when it does not say.
int terminalRows(int descriptor);

// What the listing says of an entry's type, where it says it.
enum class ListedType { regularFile, other, unknown };
ListedType listedType(const dirent& entry);

// Moves `from` to `to` unless `to` exists: 0, or -1 with errno set (EEXIST when `to` is taken;
// ENOSYS where the system or the file system offers no such move).
int renameWithoutReplacing(const char* from, const char* to);

}  // namespace marlowen::posix
