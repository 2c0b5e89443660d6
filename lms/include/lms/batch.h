// Files that a run of store calls writes, flushed together at its end: the
// user-agent layer files a batch of fetched messages this way and commits
// their files once, before the index that points at them.
#pragma once
#include "lms/lms.h"

// Starts (on) or ends (off, forgetting what was noted) noting the files the
// handle's calls open for writing and the directories they are made in.
void LmsTrackWrites(LmsHandle* lms, bool on);
// Flushes to stable storage every file noted since tracking began, the
// files still open for writing and the directories of those made, and
// forgets them; tracking goes on. The store's index and data files are
// LmsCommit's.
ErrCode LmsCommitWritten(LmsHandle* lms);
