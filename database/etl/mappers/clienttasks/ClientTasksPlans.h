#pragma once

#include <string_view>

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// The client-task aggregate plan documents, embedded from plans/ at build time.
extern const std::string_view kClientTasksPlanMsSql;
extern const std::string_view kClientTasksPlanMySql;

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
