/*
 * Turns ODBC diagnostics into exceptions carrying UTF-8 text, and UTF-8 text into the UTF-16 that
 * the wide entry points take. A diagnostic is read from the handle itself, so the exception must
 * be built before that handle is freed.
 */
#include "database/odbc/OdbcCall.h"

#include "database/odbc/ConnectionSecrets.h"
#include "database/odbc/TextConversion.h"

otl_exception::otl_exception(std::string message, int nativeCode, std::string state, std::string statement)
    : msg(std::move(message)), sqlstate(std::move(state)), code(nativeCode), stm_text(std::move(statement))
{
}

namespace Brix::Database::Common::DAL::OdbcOtl::Detail
{

otl_exception DiagnosticException(SQLSMALLINT handleType, SQLHANDLE handle, std::string_view secret,
                                  std::string_view statement, std::string_view fallback)
{
    // Room for the five SQLSTATE characters and their terminator.
    SQLWCHAR state[6] = {};
    SQLWCHAR text[2048] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    const SQLRETURN rc = SQLGetDiagRecW(handleType, handle, 1, state, &native, text,
                                        static_cast<SQLSMALLINT>(sizeof text / sizeof text[0]), &length);
    // A message too long for the buffer comes back cut, with SQL_SUCCESS_WITH_INFO, and is still
    // used. Without a record to read, the caller's fallback names the failed call and the native
    // code is 0.
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO)
        return otl_exception(std::string(fallback) + " failed without a diagnostic", 0, {},
                             std::string(statement));
    std::string message = Utf16ToUtf8(reinterpret_cast<const char16_t*>(text));
    return otl_exception(MaskSecret(std::move(message), secret), static_cast<int>(native),
                         Utf16ToUtf8(reinterpret_cast<const char16_t*>(state)), std::string(statement));
}

std::u16string Wide(std::string_view utf8)
{
    return Utf8ToUtf16(utf8);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Detail
