/*
 * Puts a time limit on connect, receive, send-all and accept by waiting in a socket wait set.
 * Receive and accept share WhenReadable, which like send-all runs inside WithWaitSet, so one set
 * and one deadline last through the retries of an operation. A failed attempt leaves its reason in
 * the last-error record, which the loops read to choose between waiting again and giving up.
 * Connect has its own loop, because it watches two kinds of readiness and needs the socket's
 * pending error to learn the outcome.
 */
#include "infrastructure/platform/Sockets.h"

#include "infrastructure/platform/LastError.h"
#include "infrastructure/platform/RecordErrno.h"
#include "infrastructure/platform/SocketWaitSet.h"
#include "infrastructure/platform/SocketsInternal.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace Brix::Platform;

namespace
{
// Waits until the socket is ready for the kind, sharing the deadline across
// the waits of one operation. False on time-out or failure.
// Waits until the set, holding only the socket for the kind, signals; false
// on time-out or failure.
bool WaitSignalled(SocketWaitSet* set, int64_t socket, int32_t kind, int64_t timeoutMs,
                   SocketWaitDeadline* deadline)
{
    // The set is reused by later retries, so it is emptied before the socket goes in again.
    SocketWaitSetClear(set);
    SocketWaitSetAdd(set, kind, socket);
    return SocketWaitSetWait(set, timeoutMs, deadline) > 0;
}

// Stricter than WaitSignalled: the set must signal and the socket must also be marked ready for
// the kind.
bool WaitFor(SocketWaitSet* set, int64_t socket, int32_t kind, int64_t timeoutMs,
             SocketWaitDeadline* deadline)
{
    return WaitSignalled(set, socket, kind, timeoutMs, deadline) &&
           SocketWaitSetIsReady(set, kind, socket) != 0;
}

bool CheckSocket(int64_t socket)
{
    // Only -1 is refused at this point; other bad descriptors are left for the later socket calls
    // to report.
    if (socket == -1)
    {
        PlatformSetLayerError(PLATFORM_E_INVALID_ARGUMENT);
        return false;
    }
    return true;
}

// Owns one wait set and releases it on each way out of the operation. It must not be copied, as
// both copies would free the same set. The pointer is null when creation failed, so users test it
// first.
struct WaitSetHolder
{
    SocketWaitSet* set = SocketWaitSetCreate();
    ~WaitSetHolder() { SocketWaitSetFree(set); }
};

// Runs `body` with a new wait set and deadline for one timed operation on the
// socket; -1 when the socket is not valid or no set can be made.
template <typename Body>
int64_t WithWaitSet(int64_t socket, Body body)
{
    if (!CheckSocket(socket))
        return -1;
    WaitSetHolder holder;
    if (!holder.set)
        return -1;
    // The body hands this same object to each of its waits, so retries draw on one time limit
    // instead of starting it afresh.
    SocketWaitDeadline deadline = {0, 0};
    return body(holder.set, &deadline);
}

// Waits until the socket is readable, then runs `attempt`, again after each
// would-block; its result, or -1 on time-out or failure.
template <typename Attempt>
int64_t WhenReadable(int64_t socket, int64_t timeoutMs, Attempt attempt)
{
    return WithWaitSet(socket,
                       [&](SocketWaitSet* set, SocketWaitDeadline* deadline) -> int64_t
                       {
                           for (;;)
                           {
                               if (!WaitSignalled(set, socket, SOCKET_WAIT_READABLE, timeoutMs, deadline))
                                   return -1;
                               // Only -1 counts as failure; 0, which recv gives at the end of a
                               // stream, is passed on as a result. An attempt must record its
                               // error before returning -1, or an older error would decide about
                               // the retry.
                               const int64_t result = attempt();
                               if (result != -1)
                                   return result;
                               if (PlatformGetLastError() != PLATFORM_E_WOULD_BLOCK)
                                   return -1;
                           }
                       });
}
}  // namespace

extern "C"
{
    int PlatformSocketConnectTimeout(int64_t socket, const PlatformAddress* record, int64_t timeoutMs)
    {
        if (!CheckSocket(socket))
            return -1;
        // A blocking connect could outlast the timeout. Nothing here switches the mode back, so
        // the socket is non-blocking afterwards, whatever the outcome.
        if (PlatformSocketSetIntOption(socket, PLATFORM_OPTION_NON_BLOCKING, 1) != 0)
            return -1;
        if (PlatformSocketConnect(socket, record) == 0)
            return 0;
        if (PlatformGetLastError() != PLATFORM_E_WOULD_BLOCK)
            return -1;
        WaitSetHolder holder;
        if (!holder.set)
            return -1;
        for (;;)
        {
            SocketWaitSetClear(holder.set);
            SocketWaitSetAdd(holder.set, SOCKET_WAIT_WRITABLE, socket);
            SocketWaitSetAdd(holder.set, SOCKET_WAIT_URGENT, socket);
            if (SocketWaitSetWait(holder.set, timeoutMs, nullptr) <= 0)
                return -1;
            int pending = 0;
            if (!TakePendingError(socket, pending))
                return -1;
            const bool writable = SocketWaitSetIsReady(holder.set, SOCKET_WAIT_WRITABLE, socket) != 0;
            // Writable alone does not mean connected: a refused connection makes the socket
            // writable too, and the pending error tells the two apart.
            if (writable)
                return pending == 0 ? 0 : -1;
            // Reached when the set signalled without the socket being writable. EINPROGRESS leads
            // to another wait, any other pending error fails the connect, and 0 names no reason,
            // so a general failure is recorded for the caller.
            if (pending == 0 || pending != EINPROGRESS)
            {
                if (pending == 0)
                    PlatformSetLayerError(PLATFORM_E_FAILURE);
                return -1;
            }
        }
    }

    int64_t PlatformSocketRecvTimeout(int64_t socket, void* buffer, size_t size, uint32_t flags,
                                      int64_t timeoutMs)
    {
        return WhenReadable(socket, timeoutMs,
                            [&]() -> int64_t
                            {
                                // Never block here, also on a blocking socket: the wait already did.
                                const ssize_t count =
                                    recv(Descriptor(socket), buffer, size, IoFlags(flags) | MSG_DONTWAIT);
                                if (count >= 0)
                                    return count;
                                PlatformSetLastErrno();
                                return -1;
                            });
    }

    int64_t PlatformSocketSendAllTimeout(int64_t socket, const void* data, size_t length, uint32_t flags,
                                         int64_t timeoutMs)
    {
        return WithWaitSet(socket,
                           [&](SocketWaitSet* set, SocketWaitDeadline* deadline) -> int64_t
                           {
                               const char* next = static_cast<const char*>(data);
                               size_t remaining = length;
                               // A send may take only part of the data: if 4096 of 10000 bytes go
                               // out, 5904 remain and the loop waits for room again. A length of 0
                               // returns 0 without waiting. After a failure -1 does not tell how
                               // many bytes were already sent.
                               while (remaining > 0)
                               {
                                   if (!WaitFor(set, socket, SOCKET_WAIT_WRITABLE, timeoutMs, deadline))
                                       return -1;
                                   // A blocking send of more than the free room would outlast the timeout.
                                   const ssize_t count = send(Descriptor(socket), next, remaining,
                                                              IoFlags(flags) | MSG_DONTWAIT);
                                   if (count < 0)
                                   {
                                       PlatformSetLastErrno();
                                       if (PlatformGetLastError() == PLATFORM_E_WOULD_BLOCK)
                                           continue;
                                       return -1;
                                   }
                                   next += count;
                                   remaining -= static_cast<size_t>(count);
                               }
                               return static_cast<int64_t>(length);
                           });
    }

    int64_t PlatformSocketAcceptTimeout(int64_t socket, PlatformAddress** peer, int64_t timeoutMs)
    {
        // A connection can vanish between the wait and the accept; if that shows as would-block,
        // the wait resumes under the same deadline.
        return WhenReadable(socket, timeoutMs, [&] { return PlatformSocketAccept(socket, peer); });
    }
}  // extern "C"
