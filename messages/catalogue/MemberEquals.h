#pragma once

#include <concepts>
#include <map>
#include <memory>
#include <set>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include <boost/optional.hpp>

#include "infrastructure/protobuf/ProtoMessageEquals.h"

namespace Brix::Common::Message
{

// Member comparison of the catalogue's IsEqual: generated messages field by
// field, shared pointers by identity (the objects they point to are never
// compared), containers by size and then element by element in iteration
// order, optionals by presence and then by value, everything else by ==.

template <class T>
requires std::is_base_of_v<google::protobuf::Message, T>
bool MemberEquals(const T& a, const T& b)
{
    return Protobuf::ProtoMessageEquals(a, b);
}

template <class T>
requires(!std::is_base_of_v<google::protobuf::Message, T>) bool MemberEquals(const T& a, const T& b)
{
    return a == b;
}

template <class T>
bool MemberEquals(const std::shared_ptr<T>& a, const std::shared_ptr<T>& b)
{
    return a == b;
}

template <class A, class B>
bool MemberEquals(const std::pair<A, B>& a, const std::pair<A, B>& b);
template <class T>
bool MemberEquals(const std::vector<T>& a, const std::vector<T>& b);
template <class T>
bool MemberEquals(const std::set<T>& a, const std::set<T>& b);
template <class K, class V>
bool MemberEquals(const std::map<K, V>& a, const std::map<K, V>& b);
template <class K, class V>
bool MemberEquals(const std::unordered_map<K, V>& a, const std::unordered_map<K, V>& b);
template <class T>
bool MemberEquals(const boost::optional<T>& a, const boost::optional<T>& b);

template <class Range>
bool RangeEquals(const Range& a, const Range& b)
{
    if (a.size() != b.size())
        return false;
    auto it = b.begin();
    for (const auto& element : a)
    {
        if (!MemberEquals(element, *it))
            return false;
        ++it;
    }
    return true;
}

template <class A, class B>
bool MemberEquals(const std::pair<A, B>& a, const std::pair<A, B>& b)
{
    return MemberEquals(a.first, b.first) && MemberEquals(a.second, b.second);
}

template <class T>
bool MemberEquals(const std::vector<T>& a, const std::vector<T>& b)
{
    return RangeEquals(a, b);
}

template <class T>
bool MemberEquals(const std::set<T>& a, const std::set<T>& b)
{
    return RangeEquals(a, b);
}

template <class K, class V>
bool MemberEquals(const std::map<K, V>& a, const std::map<K, V>& b)
{
    return RangeEquals(a, b);
}

// An unordered map compares as a set of entries: neither the order of
// insertion nor the bucket layout takes part.
template <class K, class V>
bool MemberEquals(const std::unordered_map<K, V>& a, const std::unordered_map<K, V>& b)
{
    if (a.size() != b.size())
        return false;
    for (const auto& [key, value] : a)
    {
        const auto it = b.find(key);
        if (it == b.end() || !MemberEquals(value, it->second))
            return false;
    }
    return true;
}

template <class T>
bool MemberEquals(const boost::optional<T>& a, const boost::optional<T>& b)
{
    if (!a || !b)
        return !a && !b;
    return MemberEquals(*a, *b);
}

}  // namespace Brix::Common::Message
