#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "database/etl/store/AbstractDictionary.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

/// The dictionary operations over one value type T. Each kind overrides
/// what it supports; these versions throw std::runtime_error.
template <class T>
class BaseDictionary : public CAbstractDictionary
{
public:
    using value_type = T;

    /// The text form of a code's value.
    virtual std::string getStringForCode(std::int32_t) const
    {
        throw std::runtime_error("BaseDictionary::getStringForCode()");
    }
    /// The code of the value, adding it where the kind does so.
    virtual std::int32_t getCodeForValue(const T&)
    {
        throw std::runtime_error("BaseDictionary::getCodeForValue()");
    }
    virtual T getValueForCode(std::int32_t) const
    {
        throw std::runtime_error("BaseDictionary::getValueForCode()");
    }
    virtual std::uint64_t getMaxValueSize() const
    {
        throw std::runtime_error("BaseDictionary::getMaxValueSize()");
    }
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
