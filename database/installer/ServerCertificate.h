#pragma once

#include <string>

#include "database/dialect/DatabaseType.h"

class otl_connect;

namespace Brix::Database::Installer
{

/// Gives stored settings without a server certificate one: a new
/// certification authority and a server certificate it issued for the host
/// name and 127.0.0.1, stored as the PFX signing certificate of the network
/// settings with its password in the settings' scrambled form. The
/// authority is kept in `programDataDirectory` as "Certificates/
/// ServerAuthority.p12" with its random password in "ServerAuthority.pass"
/// beside it, both readable by the owner only; neither password is printed.
/// Settings that hold a certificate stay as they are. Commits; answers
/// whether a certificate was made. Needs the scramble key table installed.
bool EnsureServerCertificate(otl_connect& connection, Brix::Database::Common::DAL::OdbcOtl::DatabaseType type,
                             const std::string& programDataDirectory);

}  // namespace Brix::Database::Installer
