#pragma once
// The socket wait set of the platform layer: sockets watched for reading,
// writing or urgent data, waited for together through poll.

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C"
{
#endif

    typedef struct SocketWaitSet SocketWaitSet;

    /// Readiness kinds of the socket wait set.
    enum SocketWaitKind
    {
        SOCKET_WAIT_READABLE = 0,
        SOCKET_WAIT_WRITABLE = 1,
        SOCKET_WAIT_URGENT = 2
    };

    /// Shared across the waits of one timed operation: the first wait starts it,
    /// later waits are shortened by the time already spent.
    typedef struct SocketWaitDeadline
    {
        uint8_t started;
        uint64_t startTickMs;
    } SocketWaitDeadline;

    SocketWaitSet* SocketWaitSetCreate(void);
    void SocketWaitSetFree(SocketWaitSet* set);
    void SocketWaitSetClear(SocketWaitSet* set);
    SocketWaitSet* SocketWaitSetCopy(const SocketWaitSet* set);
    void SocketWaitSetAdd(SocketWaitSet* set, int32_t kind, int64_t socket);
    /// Whether the socket was ready for the kind; then stops watching that kind.
    int SocketWaitSetRemove(SocketWaitSet* set, int32_t kind, int64_t socket);
    int SocketWaitSetIsReady(const SocketWaitSet* set, int32_t kind, int64_t socket);
    /// Number of ready indications, 0 on time-out (layer error 15), -1 on failure.
    int SocketWaitSetWait(SocketWaitSet* set, int64_t timeoutMs, SocketWaitDeadline* deadline);
    /// The socket, or -1 for any negative value.
    int64_t SocketNormalize(int64_t socket);

#ifdef __cplusplus
}
#endif
