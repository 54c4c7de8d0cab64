#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <vector>

namespace Brix::Symbols::Server
{

/// Compares elements of T and 32-bit ids by key, so that a list of elements
/// sorted by key can be reduced to the elements whose keys a sorted id list
/// holds, in one merge of the two.
template <class T>
class FilterTypeHelper
{
public:
    using KeyFunction = std::function<std::int32_t(const T&)>;

    /// "Less than" over any two operands, each an element (its key is what
    /// `key` gives) or an id (its own key).
    class Comparator
    {
    public:
        explicit Comparator(KeyFunction key) : m_key(std::move(key)) {}

        bool operator()(const T& a, const T& b) const { return m_key(a) < m_key(b); }
        bool operator()(const T& a, std::int32_t b) const { return m_key(a) < b; }
        bool operator()(std::int32_t a, const T& b) const { return a < m_key(b); }
        bool operator()(std::int32_t a, std::int32_t b) const { return a < b; }

    private:
        KeyFunction m_key;
    };

    static Comparator GetComparator(KeyFunction key) { return Comparator(std::move(key)); }

    /// Copies, in their order, the elements whose key `ids` holds. Both are
    /// ascending by key; an id without element gives nothing.
    static std::vector<T> Reduce(const std::vector<T>& elements, const std::vector<std::int32_t>& ids,
                                 const Comparator& comparator)
    {
        std::vector<T> kept;
        kept.reserve(std::min(elements.size(), ids.size()));
        std::set_intersection(elements.begin(), elements.end(), ids.begin(), ids.end(),
                              std::back_inserter(kept), comparator);
        return kept;
    }
};

}  // namespace Brix::Symbols::Server
