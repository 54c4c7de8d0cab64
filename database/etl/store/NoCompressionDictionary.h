#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boost/unordered_map.hpp>

#include "database/etl/store/BaseDictionary.h"
#include "database/etl/store/TextForms.h"
#include "database/etl/store/ValueHash.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

/// Each distinct value stored once; its code is its position in order of
/// first arrival. Codes are not range-checked on the way back.
template <class T>
class NoCompressionDictionary final : public BaseDictionary<T>
{
public:
    std::uint64_t shrinkToFit() override
    {
        m_values.shrink_to_fit();
        return m_values.size();
    }
    std::string getStringForCode(std::int32_t code) const override { return ValueToText(m_values[code]); }
    std::int32_t getCodeForValue(const T& value) override
    {
        const auto found = m_valueToCode.find(value);
        if (found != m_valueToCode.end())
            return found->second;
        m_values.push_back(value);
        const auto code = static_cast<std::int32_t>(m_values.size() - 1);
        m_valueToCode.emplace(value, code);
        return code;
    }
    T getValueForCode(std::int32_t code) const override { return m_values[code]; }

private:
    std::vector<T> m_values;
    boost::unordered_map<T, std::int32_t, ValueHash<T>> m_valueToCode;
};

/// For 16-bit and 32-bit integers the code is the value itself: nothing is
/// stored.
template <class T>
class IdentityDictionary : public BaseDictionary<T>
{
public:
    std::uint64_t shrinkToFit() override { return 0; }
    std::string getStringForCode(std::int32_t code) const override { return IntToText(code); }
    std::int32_t getCodeForValue(const T& value) override { return value; }
    T getValueForCode(std::int32_t code) const override { return static_cast<T>(code); }
};

template <>
class NoCompressionDictionary<std::int16_t> final : public IdentityDictionary<std::int16_t>
{
};

template <>
class NoCompressionDictionary<std::int32_t> final : public IdentityDictionary<std::int32_t>
{
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
