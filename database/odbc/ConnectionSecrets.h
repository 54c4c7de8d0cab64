#pragma once

#include <string>
#include <string_view>

namespace Brix::Database::Common::DAL::OdbcOtl
{

/// The password of an ODBC connection string (the value of PWD or PASSWORD,
/// keys in any case, braces removed); empty when it has none.
std::string ConnectionStringSecret(std::string_view connectionString);

/// The text with every occurrence of the secret replaced by "***"; an empty
/// secret leaves the text as it is.
std::string MaskSecret(std::string text, std::string_view secret);

/// The connection string with the password's value replaced by "***", for
/// showing which server and user a failure concerns.
std::string MaskConnectionString(std::string_view connectionString);

}  // namespace Brix::Database::Common::DAL::OdbcOtl
