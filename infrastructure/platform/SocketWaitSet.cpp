/*
 * Keeps a set of sockets and waits for them together with poll. The entries vector is handed to
 * poll as it is, while index finds a descriptor's entry without a scan; adding and removing must
 * change both. The usual order is to add sockets, wait, then ask SocketWaitSetIsReady or
 * SocketWaitSetRemove. A wait replaces what was asked for with what was found ready, so the set
 * has to be refilled, or a copy used, before waiting for the same sockets again.
 */
#include "infrastructure/platform/SocketWaitSet.h"

#include "infrastructure/platform/LastError.h"
#include "infrastructure/platform/Time.h"

#include <poll.h>

#include <cerrno>
#include <cstdlib>
#include <new>
#include <unordered_map>
#include <vector>

// A descriptor has one entry that combines all its kinds, and index holds that entry's position:
// entries[index[fd]].fd == fd.
struct SocketWaitSet
{
    std::vector<pollfd> entries;
    std::unordered_map<int, size_t> index;
};

namespace
{
// Poll bits of the socket wait set's kinds.
constexpr short kReadRequest = POLLIN | POLLRDNORM | POLLRDBAND;
// Errors and hang-ups count as readable, since a read then returns at once and reports them.
constexpr short kReadReady = POLLIN | POLLERR | POLLHUP | POLLRDNORM | POLLRDBAND;
constexpr short kWriteRequest = POLLOUT | POLLWRNORM | POLLWRBAND;
// An error also counts as writable, which wakes a caller waiting for a connect that failed; a
// hang-up does not.
constexpr short kWriteReady = POLLOUT | POLLERR | POLLWRNORM | POLLWRBAND;
constexpr short kUrgent = POLLPRI;
constexpr short kAnyRequest = kReadRequest | kWriteRequest | kUrgent;

// The bits a kind asks poll for. They are narrower than ReadyBits, as poll reports errors and
// hang-ups unasked.
short RequestBits(int32_t kind)
{
    switch (kind)
    {
        case SOCKET_WAIT_READABLE:
            return kReadRequest;
        case SOCKET_WAIT_WRITABLE:
            return kWriteRequest;
        case SOCKET_WAIT_URGENT:
            return kUrgent;
        default:
            return 0;
    }
}

short ReadyBits(int32_t kind)
{
    switch (kind)
    {
        case SOCKET_WAIT_READABLE:
            return kReadReady;
        case SOCKET_WAIT_WRITABLE:
            return kWriteReady;
        case SOCKET_WAIT_URGENT:
            return kUrgent;
        default:
            return 0;
    }
}
}  // namespace

extern "C"
{
    SocketWaitSet* SocketWaitSetCreate(void)
    {
        auto* set = new (std::nothrow) SocketWaitSet();
        if (!set)
            PlatformSetLastError(PLATFORM_ERROR_KIND_ERRNO, ENOMEM);
        return set;
    }

    void SocketWaitSetFree(SocketWaitSet* set)
    {
        delete set;
    }

    void SocketWaitSetClear(SocketWaitSet* set)
    {
        set->entries.clear();
        set->index.clear();
    }

    // Lets a caller wait on the copy and keep the original list of requests intact.
    SocketWaitSet* SocketWaitSetCopy(const SocketWaitSet* set)
    {
        auto* copy = new (std::nothrow) SocketWaitSet(*set);
        if (!copy)
            PlatformSetLastError(PLATFORM_ERROR_KIND_ERRNO, ENOMEM);
        return copy;
    }

    void SocketWaitSetAdd(SocketWaitSet* set, int32_t kind, int64_t socket)
    {
        if (socket == -1)
            std::abort();
        const int descriptor = static_cast<int>(socket);
        const short bits = RequestBits(kind);
        auto found = set->index.find(descriptor);
        if (found != set->index.end())
        {
            pollfd& entry = set->entries[found->second];
            entry.events = static_cast<short>(entry.events | bits);
            // Marks the kind as ready too, so until a wait overwrites revents,
            // SocketWaitSetIsReady answers 1 for a kind just added.
            entry.revents = static_cast<short>(entry.revents | bits);
            return;
        }
        set->entries.push_back(pollfd{descriptor, bits, bits});
        set->index.emplace(descriptor, set->entries.size() - 1);
    }

    int SocketWaitSetRemove(SocketWaitSet* set, int32_t kind, int64_t socket)
    {
        auto found = set->index.find(static_cast<int>(socket));
        if (found == set->index.end())
            return 0;
        const size_t position = found->second;
        pollfd& entry = set->entries[position];
        // Taken before the bits are cleared, since it is the return value.
        const bool ready = (entry.revents & ReadyBits(kind)) != 0;
        const short bits = RequestBits(kind);
        entry.events = static_cast<short>(entry.events & ~bits);
        entry.revents = static_cast<short>(entry.revents & ~bits);
        // The entry goes once no kind is left in it. After a wait, events holds only what was
        // ready, so a socket with nothing ready is dropped at its first removal.
        if ((entry.events & kAnyRequest) == 0)
        {
            set->index.erase(found);
            const size_t last = set->entries.size() - 1;
            if (position != last)
            {
                // The last entry fills the gap, which avoids shifting but changes the order. With
                // descriptors 5, 7 and 9, removing 5 puts 9 at position 0, and its index must
                // follow.
                set->entries[position] = set->entries[last];
                set->index[set->entries[position].fd] = position;
            }
            set->entries.pop_back();
        }
        return ready;
    }

    int SocketWaitSetIsReady(const SocketWaitSet* set, int32_t kind, int64_t socket)
    {
        auto found = set->index.find(static_cast<int>(socket));
        if (found == set->index.end())
            return 0;
        return (set->entries[found->second].revents & ReadyBits(kind)) != 0;
    }

    int SocketWaitSetWait(SocketWaitSet* set, int64_t timeoutMs, SocketWaitDeadline* deadline)
    {
        // A timeout of 0 (look once) or below 0 (no limit) does not involve the deadline.
        if (deadline && timeoutMs > 0)
        {
            if (deadline->started)
            {
                // With 1000 ms asked for and 300 already spent, 700 remain. Exactly 0 left still
                // polls once without waiting.
                timeoutMs -=
                    static_cast<int64_t>(PlatformTickElapsedMs(static_cast<uint32_t>(deadline->startTickMs)));
                if (timeoutMs < 0)
                {
                    PlatformSetLayerError(PLATFORM_E_TIMED_OUT);
                    return 0;
                }
            }
            else
            {
                deadline->started = 1;
                deadline->startTickMs = PlatformTickMs();
            }
        }
        // poll takes an int: negative values become -1, its endless wait, and larger ones are
        // capped at INT32_MAX.
        const int pollTimeout =
            timeoutMs < 0 ? -1 : (timeoutMs > INT32_MAX ? INT32_MAX : static_cast<int>(timeoutMs));
        int result;
        do
        {
            result = poll(set->entries.data(), set->entries.size(), pollTimeout);
        } while (result < 0 && errno == EINTR);
        if (result < 0)
        {
            PlatformSetLastErrno();
            return -1;
        }
        if (result == 0)
            PlatformSetLayerError(PLATFORM_E_TIMED_OUT);

        int count = 0;
        for (pollfd& entry : set->entries)
        {
            // One descriptor that is not open fails the whole wait.
            if (entry.revents & POLLNVAL)
            {
                PlatformSetLastError(PLATFORM_ERROR_KIND_ERRNO, EBADF);
                return -1;
            }
            short normalised = entry.revents;
            // Any one read bit, even a hang-up alone, is widened to the full read request. The
            // count is of indications, not sockets: one that is both readable and writable adds 2.
            if (entry.revents & kReadReady)
            {
                normalised = static_cast<short>(normalised | kReadRequest);
                ++count;
            }
            if (entry.revents & kWriteReady)
            {
                normalised = static_cast<short>(normalised | kWriteRequest);
                ++count;
            }
            if (entry.revents & POLLPRI)
                ++count;
            entry.revents = normalised;
            // From here on the entry asks only for what was ready; after a time-out that is
            // nothing.
            entry.events = normalised;
        }
        return count;
    }

    int64_t SocketNormalize(int64_t socket)
    {
        return socket < 0 ? -1 : socket;
    }
}  // extern "C"
