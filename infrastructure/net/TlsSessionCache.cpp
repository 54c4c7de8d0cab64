/*
 * Keeps client sessions by server name so that a later connection to the same name can resume one.
 * CacheNewSession stores a copy of each usable ticket session the library hands over;
 * CacheResumeSession takes one out and sets it on a new connection. Both share g_cache under its
 * mutex, and each name holds at most two sessions, current being used before next.
 */
#include "infrastructure/net/TlsEngine.h"

#include "infrastructure/net/TlsInternal.h"

#include <time.h>

#include <string>
#include <vector>

namespace Brix::Tls
{
// Session cache.
int CacheNewSession(SSL* connection, SSL_SESSION* librarySession)
{
    if (!T().SSL_SESSION_dup)
        return 0;
    // The cache owns this copy; the final return of 0 tells the library that its own session was
    // not kept.
    SSL_SESSION* duplicate = T().SSL_SESSION_dup(librarySession);
    if (!duplicate)
        return 0;
    const char* name = T().SSL_get_servername(connection, 0);
    if (!T().SSL_SESSION_has_ticket || !T().SSL_SESSION_get_ticket_lifetime_hint ||
        !T().SSL_SESSION_has_ticket(duplicate) || T().SSL_SESSION_get_ticket_lifetime_hint(duplicate) == 0 ||
        !name)
    {
        T().SSL_SESSION_free(duplicate);
        return 0;
    }
    std::vector<SSL_SESSION*> freed;
    PlatformMutexLock(g_cache.mutex);
    // The full sweep for expired sessions runs only when this counter wraps round to zero.
    if (++g_cache.insertions == 0)
    {
        const time_t now = time(nullptr);
        for (auto it = g_cache.entries.begin(); it != g_cache.entries.end();)
        {
            CacheSlots& slots = it->second;
            // next is checked first so that an expired one cannot move up into current.
            if (slots.next && g_cache.Expired(slots.next, now))
            {
                freed.push_back(slots.next);
                slots.next = nullptr;
            }
            if (slots.current && g_cache.Expired(slots.current, now))
            {
                freed.push_back(slots.current);
                slots.current = slots.next;
                slots.next = nullptr;
            }
            it = slots.current ? std::next(it) : g_cache.entries.erase(it);
        }
    }
    auto found = g_cache.entries.find(name);
    if (found == g_cache.entries.end())
        g_cache.entries[name].current = duplicate;
    else
    {
        CacheSlots& slots = found->second;
        // With A and B held and C arriving, A is freed, B becomes current and C becomes next.
        if (slots.next)
        {
            if (slots.current)
                freed.push_back(slots.current);
            slots.current = slots.next;
            slots.next = nullptr;
        }
        if (!slots.current)
            slots.current = duplicate;
        else
            slots.next = duplicate;
    }
    PlatformMutexUnlock(g_cache.mutex);
    for (SSL_SESSION* session : freed)
        T().SSL_SESSION_free(session);
    return 0;
}

void CacheResumeSession(SSL* connection)
{
    const char* name = T().SSL_get_servername(connection, 0);
    if (!name)
        return;
    const std::string key(name);
    const time_t now = time(nullptr);
    for (;;)
    {
        SSL_SESSION* taken = nullptr;
        PlatformMutexLock(g_cache.mutex);
        auto found = g_cache.entries.find(key);
        if (found != g_cache.entries.end())
        {
            // Removing the session under the lock gives it to one connection only.
            taken = found->second.current;
            found->second.current = found->second.next;
            found->second.next = nullptr;
            if (!found->second.current)
                g_cache.entries.erase(found);
        }
        PlatformMutexUnlock(g_cache.mutex);
        if (!taken)
            return;
        if (T().SSL_SESSION_get_ticket_lifetime_hint && g_cache.Expired(taken, now))
        {
            T().SSL_SESSION_free(taken);
            continue;
        }
        T().SSL_set_session(connection, taken);
        // SSL_set_session holds its own reference, so the one taken from the cache is released.
        T().SSL_SESSION_free(taken);
        return;
    }
}
}  // namespace Brix::Tls
