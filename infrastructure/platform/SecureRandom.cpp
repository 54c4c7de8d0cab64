/*
 * Advances past each partial result of getrandom until the buffer is full; a count of zero
 * succeeds without a call, and errors other than EINTR end it.
 */
#include "infrastructure/platform/SecureRandom.h"

#include <sys/random.h>

#include <cerrno>

namespace Brix::Platform
{

bool FillSecureRandom(void* output, size_t count)
{
    auto* bytes = static_cast<unsigned char*>(output);
    size_t filled = 0;
    while (filled < count)
    {
        const ssize_t got = getrandom(bytes + filled, count - filled, 0);
        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        filled += static_cast<size_t>(got);
    }
    return true;
}

}  // namespace Brix::Platform
