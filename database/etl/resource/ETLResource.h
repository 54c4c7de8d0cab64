#pragma once

#include <string>

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

/// The base of the named objects that a plan run hands the ETL engine
/// (received logs, translators, imprints); operators find them by the name
/// under which they are registered.
class CETLResource
{
public:
    virtual ~CETLResource() = default;

    std::string name;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
