/*
 * Asks the ODBC driver for the cursor type through the stream's own statement handle and throws
 * when the call fails, since the initial 0 would otherwise read as SQL_CURSOR_FORWARD_ONLY.
 */
#include "database/testing/StreamCursor.h"

#include <sql.h>
#include <sqlext.h>

#include <stdexcept>

#include "database/odbc/OtlStream.h"

namespace Brix::Testing
{

unsigned long StreamCursorType(const otl_stream& stream)
{
    SQLULEN type = 0;
    if (!SQL_SUCCEEDED(SQLGetStmtAttr(stream.get_stmt_handle(), SQL_ATTR_CURSOR_TYPE, &type, 0, nullptr)))
        throw std::runtime_error("the driver reports no cursor type for the stream's statement");
    return static_cast<unsigned long>(type);
}

}  // namespace Brix::Testing
