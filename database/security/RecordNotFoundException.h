#pragma once

#include <stdexcept>
#include <string>

namespace Brix::Database::Common::Dal::OdbcOtl::Server
{

/// An authentication record that an operation must change is not stored.
class CRecordNotFoundException : public std::runtime_error
{
public:
    explicit CRecordNotFoundException(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace Brix::Database::Common::Dal::OdbcOtl::Server
