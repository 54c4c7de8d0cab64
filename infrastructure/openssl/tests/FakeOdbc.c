/* A stand-in driver manager for the binding tests: it answers a few calls
 * with recognisable codes and lacks SQLExtendedFetch on purpose. */
#include <sql.h>

SQLRETURN SQLAllocHandle(SQLSMALLINT HandleType, SQLHANDLE InputHandle, SQLHANDLE* OutputHandle)
{
    (void)InputHandle;
    if (OutputHandle)
        *OutputHandle = (SQLHANDLE)(SQLLEN)(0x1000 + HandleType);
    return SQL_SUCCESS;
}

SQLRETURN SQLFetch(SQLHSTMT StatementHandle)
{
    return StatementHandle ? SQL_NO_DATA : SQL_INVALID_HANDLE;
}

SQLRETURN SQLFreeHandle(SQLSMALLINT HandleType, SQLHANDLE Handle)
{
    (void)Handle;
    return HandleType == SQL_HANDLE_ENV ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
}
