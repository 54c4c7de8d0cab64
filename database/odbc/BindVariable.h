#pragma once

// The bind variables of a statement: the ":name<type>" declarations of its
// text, their ODBC buffers and the type checks of the stream's reads and
// writes. Internal to the statement stream.

#include <sql.h>
#include <sqlext.h>

#include <string>
#include <vector>

#include "database/odbc/OtlTypes.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Detail
{

/// How a statement runs: a query read through bound columns, a query read
/// implicitly (long values piece by piece), or a statement fed rows.
enum class Kind
{
    Select,
    Implicit,
    InOut
};

struct BindVariable
{
    otl_var_desc desc;
    SQLSMALLINT ctype = 0;
    SQLSMALLINT sqltype = 0;
    SQLULEN colsize = 0;
    SQLSMALLINT digits = 0;
    SQLLEN elemBytes = 0;
    bool bound = true;
    /// A long binary input sent in pieces at execution: the value is kept
    /// whole here instead of in a buffer of the maximum long size.
    bool atExecution = false;
    std::vector<unsigned char> longValue;
    std::vector<unsigned char> buf;
    std::vector<SQLLEN> ind;

    unsigned char* At(SQLULEN row) { return buf.data() + row * static_cast<SQLULEN>(elemBytes); }
};

/// Throws the stream's "Incompatible data types in stream operation".
[[noreturn]] void Incompatible();
bool IsNumeric(int type);
bool IsLong(int type);
/// Whether the text is a query (SELECT or WITH, after blanks and brackets).
bool IsSelectText(const std::string& sql);
/// Sets the ODBC binding of an input variable from its declared type.
void SetUpInput(BindVariable& v, int maxLong);
/// Replaces the ":name<type>" declarations outside quoted text by "?" and
/// collects them in order.
std::string ParseStatement(const std::string& sql, std::vector<BindVariable>& vars);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Detail
