#pragma once

// Internal helpers of the ODBC layer: diagnostics into exceptions and text
// conversion for the wide-character entry points.

#include <sql.h>
#include <sqlext.h>

#include <string>
#include <string_view>

#include "database/odbc/OtlTypes.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Detail
{

static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "the driver manager must use 16-bit wide characters");

/// The first diagnostic record of a handle as an exception (message, SQL
/// state, native code), the secret masked in the message.
otl_exception DiagnosticException(SQLSMALLINT handleType, SQLHANDLE handle, std::string_view secret,
                                  std::string_view statement, std::string_view fallback);

/// Raises the handle's diagnostic unless the return code is a success.
inline void Check(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle, std::string_view secret,
                  std::string_view statement, std::string_view call)
{
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO && rc != SQL_NO_DATA)
        throw DiagnosticException(handleType, handle, secret, statement, call);
}

std::u16string Wide(std::string_view utf8);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Detail
