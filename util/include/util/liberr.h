// The library's run-time error number: the errno value that the last failed
// call of the memory, stream and file functions left behind (those report
// failures as NULL or -1), as the platform numbers it: err_runtime() makes
// it a code. Kept per thread.
#pragma once

int LibErrno();
void SetLibErrno(int errnum);
