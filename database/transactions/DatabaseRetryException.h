#pragma once

#include <stdexcept>

namespace Brix::Database::Common::DAL::OdbcOtl
{

/// Raised inside a transaction to have the whole transaction repeated.
class CDatabaseRetryException : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl
