#pragma once
// The short-lived memory of the authentication exchanges: a thread-safe map
// from a state text to the cache's own copy of a value. An entry lapses once
// it has been neither stored nor read for one hour; a lapsed entry counts as
// absent for every operation.
#include <Poco/SharedPtr.h>

namespace Brix::Authentication::Server
{

template <class TKey, class TValue>
class ISessionCache
{
public:
    virtual ~ISessionCache() = default;

    /// Stores a copy of `value` under `key` unless the key holds an entry that
    /// has not lapsed. False when the key was taken; the cache is then
    /// unchanged (the held entry's age included).
    virtual bool Add(const TKey& key, const TValue& value) = 0;

    /// Removes the key's entry; true when it held one that had not lapsed.
    virtual bool Remove(const TKey& key) = 0;

    /// The stored copy, shared (it stays valid after the entry has gone), or
    /// an empty pointer when the key holds nothing or its entry has lapsed.
    /// A hit renews the entry's age.
    virtual Poco::SharedPtr<TValue> Get(const TKey& key) = 0;

    /// Removes every entry.
    virtual void Clear() = 0;
};

}  // namespace Brix::Authentication::Server
