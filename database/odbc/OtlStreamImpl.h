#pragma once

// The state of an open statement stream: the prepared statement, its bind
// variables and result columns, and the positions of the next value written
// and read. Internal to the statement stream.

#include <sql.h>
#include <sqlext.h>

#include <string>
#include <vector>

#include "database/odbc/BindVariable.h"
#include "database/odbc/OtlStream.h"

struct otl_stream::Impl
{
    using BindVariable = Brix::Database::Common::DAL::OdbcOtl::Detail::BindVariable;
    using Kind = Brix::Database::Common::DAL::OdbcOtl::Detail::Kind;

    otl_connect* connect = nullptr;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    std::string sql;
    Kind kind = Kind::InOut;
    int bufferSize = 1;
    int maxLong = 32760;
    std::vector<BindVariable> in;
    std::vector<BindVariable> out;
    /// The descriptions of the result columns in one array, as
    /// describe_out_vars hands them out.
    std::vector<otl_var_desc> outDescriptions;
    int inIndex = 0;
    int inRow = 0;
    int inRows = 1;
    bool executed = false;
    bool cursorEnd = true;
    bool getDataMode = false;
    SQLULEN fetched = 0;
    SQLULEN curRow = 0;
    std::size_t outIndex = 0;
    bool lastNull = false;
    long rpc = 0;
    bool lobMode = false;

    /// Throws the statement's diagnostics.
    [[noreturn]] void Fail(SQLRETURN, const char* call) const;
    /// Fails unless the call succeeded or found no data.
    void Check(SQLRETURN rc, const char* call) const;

    /// Parses and prepares the statement; an implicit select reads the rows
    /// of whatever statement it runs.
    void Prepare(bool implicitSelect);

    void Execute(int rows);
    /// Sends the rows buffered so far; throws "Row must be full for flushing
    /// output stream" when the last row is incomplete.
    void FlushRows();

    void DescribeColumns();
    /// Ends the current result set, keeping the statement prepared.
    void CloseCursor();

    void MapColumn(BindVariable& v, SQLUSMALLINT column);

    void SetFixed(BindVariable& v, int ftype, SQLSMALLINT ctype, std::size_t bytes);
    void SetLongText(BindVariable& v);
    void SetLongBinary(BindVariable& v);

    /// Makes a row current; false at end of data.
    bool EnsureRow();

    /// The cell of the next result column, loaded; null at end of data.
    BindVariable* NextCell();
    SQLULEN Row(const BindVariable& v) const { return v.bound ? curRow : 0; }
    void Advance();

    void AdvanceIn();

    BindVariable& NextIn();

    void Release() noexcept;
};
