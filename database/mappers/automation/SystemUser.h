#pragma once

#include <string>

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// The user in whose name the server itself acts.
inline const std::string kSystemUser = "00000000-0000-0000-7002-000000000001";

/// Throws "AutomationManagementMapper: <operation>: Call is not allowed for
/// the current user [UUID=<user>] because they are not a system user."
/// unless the text is exactly the system user's.
void RequireSystemUser(const char* operation, const std::string& user);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
