#pragma once

#include <cstdint>
#include <vector>

#include "database/etl/resource/ETLResource.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

/// A list of identifiers handed to a plan run under a name, which an
/// ID_LIST_FRAGMENT_FN of a scan names to restrict its query to them.
class CListOfIdResource final : public CETLResource
{
public:
    std::vector<std::int32_t> ids;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
