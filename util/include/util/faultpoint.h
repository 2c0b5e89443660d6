// Fault injection for tests. Steps that can fail on the file system ask
// FaultPoint(name) first; a hook that answers an errno value makes the step
// fail with it as if the system had. Without a hook nothing is injected.
#pragma once

using FaultHook = int (*)(const char* point);

// Installs hook (NULL removes it); returns the previous one.
FaultHook SetFaultHook(FaultHook hook);
int FaultPoint(const char* point);
