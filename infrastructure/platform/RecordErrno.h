#pragma once
// Records a system error number as the calling thread's last error; shared
// by the platform layer's files.

#include "infrastructure/platform/LastError.h"

namespace Brix::Platform
{
inline void RecordErrno(int number)
{
    PlatformSetLastError(PLATFORM_ERROR_KIND_ERRNO, number);
}
}  // namespace Brix::Platform
