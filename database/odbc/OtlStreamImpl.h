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
    /// The size of the pieces that long binary values are sent in.
    static constexpr std::size_t kLongValuePiece = 65536;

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
    /// Whether the result is read from the server as it is fetched
    /// (otl_result_mode::streamed).
    bool streamed = false;
    /// The descriptions that describe_in_vars and describe_out_vars hand
    /// out, one array element per variable.
    std::vector<otl_var_desc> inDescriptions;
    std::vector<otl_var_desc> outDescriptions;

    /// Throws the statement's diagnostics.
    [[noreturn]] void Fail(SQLRETURN, const char* call) const;
    /// Fails unless the call succeeded or found no data.
    void Check(SQLRETURN rc, const char* call) const;

    /// Parses and prepares the statement; an implicit select reads the rows
    /// of whatever statement it runs.
    void Prepare(bool implicitSelect);

    void Execute(int rows);
    /// Binds a long binary input of a one-row statement for a send in
    /// pieces at execution (OtlLongValueWrite.cpp).
    void BindAtExecution(BindVariable& v, std::size_t index);
    /// Keeps the value of such a variable until the statement executes.
    void StoreAtExecution(BindVariable& v, const void* data, long long length);
    /// Answers the driver's requests for the values of such variables, each
    /// sent in pieces of kLongValuePiece bytes; returns the execution's
    /// final result.
    SQLRETURN SendAtExecution(SQLRETURN rc);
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

    /// The descriptions of the variables copied into one array; null when
    /// there is none.
    static otl_var_desc* Descriptions(const std::vector<BindVariable>& variables,
                                      std::vector<otl_var_desc>& descriptions, int& count);
};
