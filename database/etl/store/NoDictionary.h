/*
 * Appends values to a vector and uses the position as the code, which makes adding cheap and
 * reading back a plain index.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "database/etl/store/BaseDictionary.h"
#include "database/etl/store/TextForms.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

/// Every value added gets the next code, with no search (the doubles).
template <class T>
class NoDictionary final : public BaseDictionary<T>
{
public:
    std::uint64_t shrinkToFit() override
    {
        m_values.shrink_to_fit();
        return m_values.size();
    }
    std::string getStringForCode(std::int32_t code) const override { return ValueToText(m_values[code]); }
    // Adding 1.5 twice gives codes 0 and 1, so different codes do not mean different values.
    std::int32_t getCodeForValue(const T& value) override
    {
        m_values.push_back(value);
        return static_cast<std::int32_t>(m_values.size() - 1);
    }
    // The code is not range-checked; the -1 that stands for a null cell must be filtered out by
    // the caller.
    T getValueForCode(std::int32_t code) const override { return m_values[code]; }

private:
    std::vector<T> m_values;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
