// The inter-process lock that the store's calls hold on the store
// directory. A caller that lets other programs in while a callback shows a
// box (plat::StoreLockRelease) releases this object's holds as well.
#pragma once
#include "lms/lms.h"
#include "platform/lock.h"

// Null until the store has been created or opened.
plat::StoreLock* LmsStoreLock(LmsHandle* lms);
