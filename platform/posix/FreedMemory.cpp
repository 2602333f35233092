#include "ovramac/platform/posix/FreedMemory.h"

// Any C library header says which C library this is.
#include <cstdlib>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace ovramac {

void FreedMemory::returnToSystem() {
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

} // namespace ovramac
