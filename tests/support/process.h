// Watching the child processes a test starts.
#pragma once

#ifndef _WIN32
#include <sys/types.h>

namespace qv::test {

// True once `pid` has ended (gone, or a zombie nobody has reaped yet).
bool gone_or_zombie(pid_t pid);

}  // namespace qv::test
#endif
