#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "database/etl/store/BaseDictionary.h"
#include "database/etl/store/TextForms.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

/// Every value added gets the next code, with no search: for values that
/// arrive sorted, code order is value order. Codes are range-checked.
template <class T>
class COrderPreservingDictionary final : public BaseDictionary<T>
{
public:
    std::uint64_t shrinkToFit() override
    {
        m_values.shrink_to_fit();
        return m_values.size();
    }
    std::string getStringForCode(std::int32_t code) const override { return ValueToText(At(code)); }
    std::int32_t getCodeForValue(const T& value) override
    {
        m_values.push_back(value);
        return static_cast<std::int32_t>(m_values.size() - 1);
    }
    T getValueForCode(std::int32_t code) const override { return At(code); }

private:
    const T& At(std::int32_t code) const
    {
        // Sign-extended and compared unsigned, so a negative code fails too.
        if (static_cast<std::uint64_t>(static_cast<std::int64_t>(code)) >= m_values.size())
            throw std::out_of_range("SurrogateValue is larger than available values");
        return m_values[static_cast<std::size_t>(code)];
    }

    std::vector<T> m_values;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL

#include "database/etl/store/OrderPreservingStringDictionary.h"
