#pragma once
// The ODBC driver manager, bound at run time. Link brix_infrastructure_openssl_odbc instead of
// the driver manager and call the ODBC functions as declared by <sql.h> and
// <sqlext.h>: the first call of any of them loads "libodbc", the first call
// of each looks its function up, and without a driver manager (or without
// that function) every call returns -1 (SQL_ERROR) and does nothing else.
// Only the functions in data/OdbcFunctions.txt are bound; the stubs are not
// exported from the program, so they never interpose on a driver manager
// that another library loads.

#include <sql.h>
#include <sqlext.h>

namespace Brix::Binding
{
class CLazyLibrary;

/// The process-wide driver manager library behind the ODBC stubs.
CLazyLibrary& OdbcLibrary() noexcept;
}  // namespace Brix::Binding
