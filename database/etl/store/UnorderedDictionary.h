/*
 * Maps values to codes and back with one container that indexes each entry by value and by code,
 * so that a value is held once for both directions. Encoding looks the value up and adds an entry
 * only when it is new; decoding, text and blob size all go through one lookup by code, which
 * throws for codes not handed out. Entries are never removed or changed, so a code stays valid for
 * the dictionary's life. Compile-time flags on the value type pick the error texts and the size
 * behaviour.
 */
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <type_traits>

#include <boost/multi_index/hashed_index.hpp>
#include <boost/multi_index/member.hpp>
#include <boost/multi_index/ordered_index.hpp>
#include <boost/multi_index/tag.hpp>
#include <boost/multi_index_container.hpp>

#include "database/etl/store/BaseDictionary.h"
#include "database/etl/store/Blob.h"
#include "database/etl/store/TextForms.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

namespace UnorderedDictionaryDetail
{

struct byValue
{
};
struct byCode
{
};

// Both members are index keys, and each is unique across the container.
template <class T>
struct Entry
{
    T value;
    std::int32_t code;
};

/// Texts are kept in two hashed indexes, every other type in two ordered
/// trees.
template <class T>
using Entries = std::conditional_t<
    std::is_same_v<T, std::string>,
    boost::multi_index_container<
        Entry<T>,
        boost::multi_index::indexed_by<
            boost::multi_index::hashed_unique<boost::multi_index::tag<byValue>,
                                              boost::multi_index::member<Entry<T>, T, &Entry<T>::value>>,
            boost::multi_index::hashed_unique<
                boost::multi_index::tag<byCode>,
                boost::multi_index::member<Entry<T>, std::int32_t, &Entry<T>::code>>>>,
    boost::multi_index_container<
        Entry<T>,
        boost::multi_index::indexed_by<
            boost::multi_index::ordered_unique<boost::multi_index::tag<byValue>,
                                               boost::multi_index::member<Entry<T>, T, &Entry<T>::value>>,
            boost::multi_index::ordered_unique<
                boost::multi_index::tag<byCode>,
                boost::multi_index::member<Entry<T>, std::int32_t, &Entry<T>::code>>>>>;

}  // namespace UnorderedDictionaryDetail

/// Each distinct value stored once in a two-way index; codes are handed out
/// in order of first arrival. Unknown codes throw std::out_of_range.
template <class T>
class UnorderedDictionary final : public BaseDictionary<T>
{
    static constexpr bool kText = std::is_same_v<T, std::string>;
    static constexpr bool kBlob = std::is_same_v<T, brix_blob_t>;

public:
    // Nothing is compacted here, so the answer is 0 however many values are held.
    std::uint64_t shrinkToFit() override { return 0; }

    std::uint64_t getValueSizeInBytes(std::int32_t code) const override
    {
        // Only blobs have a size here: texts defer to the base class, and other types throw before
        // the code is looked at.
        if constexpr (kBlob)
            return Find(code, "UnorderedDictionary::getValueSize()").size();
        else if constexpr (kText)
            return CAbstractDictionary::getValueSizeInBytes(code);
        else
            throw std::runtime_error("UnorderedDictionary::getValueSize() is only supported for BlobType");
    }

    std::string getStringForCode(std::int32_t code) const override
    {
        return ValueToText(Find(code, kText ? "UnorderedDictionary<brix_string_t>::getStringForCode()"
                                            : "UnorderedDictionary::getStringForCode()"));
    }

    // Values arriving as a, b, a get 0, 1, 0: the third call finds the first entry and leaves the
    // counter alone.
    std::int32_t getCodeForValue(const T& value) override
    {
        auto& values = m_entries.template get<UnorderedDictionaryDetail::byValue>();
        const auto found = values.find(value);
        if (found != values.end())
            return found->code;
        const std::int32_t code = m_nextCode;
        m_entries.insert({value, code});
        // Advanced after the insert, so an insert that throws does not use up a code.
        ++m_nextCode;
        return code;
    }

    T getValueForCode(std::int32_t code) const override
    {
        return Find(code, kText ? "UnorderedDictionary<brix_string_t>::getValueForCode()"
                                : "UnorderedDictionary::getValueForCode()");
    }

private:
    // The reference points into the container and holds as long as the entry does; error becomes
    // the whole exception text, so callers pass their own name.
    const T& Find(std::int32_t code, const char* error) const
    {
        const auto& codes = m_entries.template get<UnorderedDictionaryDetail::byCode>();
        const auto found = codes.find(code);
        if (found == codes.end())
            throw std::out_of_range(error);
        return found->value;
    }

    UnorderedDictionaryDetail::Entries<T> m_entries;
    std::int32_t m_nextCode = 0;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
