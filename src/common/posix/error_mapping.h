#pragma once

#include "common/error_number.h"
#include "common/system.h"

namespace marlowen::posix {

// The program's error number for a failed system call's errno.
ErrorNumber errorNumberFor(int errnoValue);

// Throws the RunError for an errno value saved right after the call that failed, so that no
// later call (a retry in another letter case, a close) can change which error is reported.
[[noreturn]] void throwErrorFor(int savedErrno);

// What a flock(2) call's result says of the lock: 0 taken, EWOULDBLOCK busy, anything else a
// file system that offers no lock (ENOLCK, EOPNOTSUPP, EBADF on NFS without local locks).
LockOutcome lockOutcomeFor(int savedErrno);

// Whether an open for writing was refused for what the file or its mount allows (the mode, an
// immutable file, a read-only mount, a security module): the file may still be read.
bool meansWriteRefused(int savedErrno);

// Whether the call was interrupted by a signal (Ctrl-C) before it did anything: made again.
bool meansInterrupted(int savedErrno);
// Whether the file named is not there (ENOENT).
bool meansNoSuchFile(int savedErrno);
// Whether the path leads nowhere: its file, or a folder on the way, is not there.
bool meansNoSuchPath(int savedErrno);

// Whether something stands at the name already (an exclusive create, a link, a move that does
// not replace).
bool meansNameTaken(int savedErrno);
// Whether the system or the file system offers no such call there: no hard links (FAT, some
// FUSE file systems), no move that never replaces.
bool meansNotOffered(int savedErrno);

// Whether an open failed for want of a descriptor: the process's limit or the system's.
bool meansDescriptorsRanShort(int savedErrno);

// Whether fdatasync refused the descriptor rather than failed to write: fsync may still do.
bool meansSyncRefused(int savedErrno);

// Whether an open with O_NOFOLLOW failed because a link stands at the name.
bool meansLinkAtName(int savedErrno);
// As throwErrorFor, for an open with O_NOFOLLOW: a link at the name is refused like a
// read-only file (75), so that lines and marks land only in the files themselves.
[[noreturn]] void throwLinkOrErrorFor(int savedErrno);

}  // namespace marlowen::posix
