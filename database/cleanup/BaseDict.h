#pragma once

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Cleanup
{

/// The common base of the cleanup's main and delta dictionaries.
class BaseDict
{
public:
    virtual ~BaseDict() = default;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Cleanup
