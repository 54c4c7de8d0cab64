/*
 * Runs one ODBC statement through its life: Prepare parses the text and binds the input buffers,
 * Execute sends the filled rows and describes the result, and EnsureRow fetches blocks of rows on
 * demand. Two positions drive it: inIndex and inRow for the next input cell, outIndex and curRow
 * for the next result cell. Completing an input row can trigger Execute, which drops the previous
 * result. The driver keeps pointers into the buffers and into this object, so neither may move
 * while bound.
 */
#include "database/odbc/OtlStreamImpl.h"

#include <algorithm>

#include "database/odbc/OdbcCall.h"
#include "database/odbc/TextConversion.h"

namespace Odbc = Brix::Database::Common::DAL::OdbcOtl;
using namespace Brix::Database::Common::DAL::OdbcOtl::Detail;

void otl_stream::Impl::Fail(SQLRETURN, const char* call) const
{
    throw Odbc::Detail::DiagnosticException(SQL_HANDLE_STMT, stmt, connect->get_secret(), sql, call);
}

// SQL_NO_DATA passes as no error; callers that must tell it apart, such as EnsureRow, test the
// code themselves.
void otl_stream::Impl::Check(SQLRETURN rc, const char* call) const
{
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO && rc != SQL_NO_DATA)
        Fail(rc, call);
}

void otl_stream::Impl::Prepare(bool implicitSelect)
{
    const std::string prepared = ParseStatement(sql, in);
    // The implicit flag outranks the text test, so in LOB-stream mode even a SELECT gets
    // Kind::Implicit.
    kind = implicitSelect ? Kind::Implicit : (IsSelectText(sql) ? Kind::Select : Kind::InOut);
    // Only in/out statements collect rows: with a buffer size of 50 they bind 50 rows, while the
    // other kinds bind one and execute as soon as it is full.
    inRows = kind == Kind::InOut ? bufferSize : 1;
    maxLong = std::max(connect->get_max_long_size(), 1);
    SQLHSTMT h = SQL_NULL_HSTMT;
    // There is no statement handle yet, so errors of this call are read from the connection
    // handle.
    Odbc::Detail::Check(SQLAllocHandle(SQL_HANDLE_STMT, connect->get_hdbc(), &h), SQL_HANDLE_DBC,
                        connect->get_hdbc(), connect->get_secret(), sql, "SQLAllocHandle");
    stmt = h;
    // Done before SQLPrepareW, since ODBC does not let cursor attributes such as the cursor type
    // change once a statement is prepared.
    connect->set_result_cursor(stmt, streamed);
    std::u16string wide = Odbc::Detail::Wide(prepared);
    Check(SQLPrepareW(stmt, reinterpret_cast<SQLWCHAR*>(wide.data()), static_cast<SQLINTEGER>(wide.size())),
          "SQLPrepare");
    if (in.empty())
        return;
    // Column-wise binding gives each variable its own value array and indicator array; row r of a
    // variable starts at r * elemBytes.
    Check(SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_BIND_TYPE,
                         reinterpret_cast<SQLPOINTER>(SQL_PARAM_BIND_BY_COLUMN), 0),
          "SQLSetStmtAttr");
    for (std::size_t index = 0; index < in.size(); ++index)
    {
        BindVariable& v = in[index];
        SetUpInput(v, maxLong);
        // A single long binary value is sent in pieces and needs no buffer here. With several rows
        // per execution, each row gets a full-sized slot in the array instead.
        if (inRows == 1 && (v.desc.ftype == otl_var_raw_long || v.desc.ftype == otl_var_blob))
        {
            BindAtExecution(v, index);
            continue;
        }
        v.desc.array_size = inRows;
        // SQLBindParameter stores the addresses of both arrays, so they must not be resized after
        // it.
        v.buf.assign(static_cast<std::size_t>(v.elemBytes) * inRows, 0);
        v.ind.assign(inRows, 0);
        Check(SQLBindParameter(stmt, static_cast<SQLUSMALLINT>(v.desc.pos), SQL_PARAM_INPUT, v.ctype,
                               v.sqltype, v.colsize, v.digits, v.buf.data(), v.elemBytes, v.ind.data()),
              "SQLBindParameter");
    }
}

void otl_stream::Impl::Execute(int rows)
{
    // The earlier result has to be closed first, because SQLExecute fails while a cursor is open
    // on the statement.
    CloseCursor();
    out.clear();
    // The last batch may be short: 7 rows in buffers bound for 50 set the size to 7, so the stale
    // rows behind them are not sent.
    if (!in.empty())
        Check(SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE,
                             reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(rows)), 0),
              "SQLSetStmtAttr");
    connect->note_statement(sql.c_str());
    // SQLExecute returns SQL_NEED_DATA when a long value was bound at execution; SendAtExecution
    // supplies it and returns the final code, and passes other codes through.
    const SQLRETURN rc = SendAtExecution(SQLExecute(stmt));
    Check(rc, "SQLExecute");
    executed = true;
    SQLLEN count = 0;
    // Drivers may report -1 when the count is unknown, so only positive counts are added.
    if (rc != SQL_NO_DATA && SQL_SUCCEEDED(SQLRowCount(stmt, &count)) && count > 0)
        rpc += static_cast<long>(count);
    if (kind == Kind::InOut)
    {
        // Results of an in/out statement are not readable: out stays empty and the cursor is
        // closed at once.
        SQLFreeStmt(stmt, SQL_CLOSE);
        return;
    }
    DescribeColumns();
    if (out.empty())
        SQLFreeStmt(stmt, SQL_CLOSE);
}

void otl_stream::Impl::FlushRows()
{
    // A nonzero index means a row was begun but not finished, for example two of three variables
    // written.
    if (inIndex != 0)
        throw otl_exception("Row must be full for flushing output stream", otl_error_row_not_full, {}, sql);
    if (inRow > 0)
    {
        const int rows = inRow;
        // Reset before executing, so that a failed batch is not sent a second time by a later
        // flush or close.
        inRow = 0;
        Execute(rows);
    }
}

// SQL_CLOSE drops the rows but keeps the prepared statement and its bindings, so Execute can run
// again. The in/out kind is skipped because Execute has closed it already. Resetting executed
// makes EnsureRow report no row until the next execution.
void otl_stream::Impl::CloseCursor()
{
    if (executed && kind != Kind::InOut)
        SQLFreeStmt(stmt, SQL_CLOSE);
    executed = false;
    fetched = curRow = 0;
    outIndex = 0;
    cursorEnd = true;
}

void otl_stream::Impl::DescribeColumns()
{
    SQLSMALLINT n = 0;
    Check(SQLNumResultCols(stmt, &n), "SQLNumResultCols");
    // Bindings of an earlier execution point into column buffers that are gone, so they are
    // dropped before the new ones are made.
    SQLFreeStmt(stmt, SQL_UNBIND);
    out.assign(static_cast<std::size_t>(n), BindVariable{});
    getDataMode = false;
    for (SQLSMALLINT i = 0; i < n; ++i)
    {
        BindVariable& v = out[i];
        SQLWCHAR name[256] = {};
        SQLSMALLINT nameLength = 0;
        SQLSMALLINT type = 0;
        SQLULEN size = 0;
        SQLSMALLINT digits = 0;
        SQLSMALLINT nullable = 0;
        Check(SQLDescribeColW(stmt, static_cast<SQLUSMALLINT>(i + 1), name, 256, &nameLength, &type, &size,
                              &digits, &nullable),
              "SQLDescribeCol");
        v.desc.name = Odbc::Utf16ToUtf8(reinterpret_cast<const char16_t*>(name));
        v.desc.pos = i + 1;
        v.sqltype = type;
        v.colsize = size;
        v.digits = digits;
        MapColumn(v, static_cast<SQLUSMALLINT>(i + 1));
        // One long column in LOB mode switches the whole result to SQLGetData, not just that
        // column.
        if (IsLong(v.desc.ftype) && lobMode)
            getDataMode = true;
    }
    // SQLGetData reads from the current row, so that mode fetches one row at a time.
    const int rows = getDataMode ? 1 : bufferSize;
    Check(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0),
          "SQLSetStmtAttr");
    Check(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE,
                         reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(rows)), 0),
          "SQLSetStmtAttr");
    // The driver writes the number of rows of each fetch straight into this member.
    Check(SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0), "SQLSetStmtAttr");
    for (BindVariable& v : out)
    {
        v.desc.array_size = rows;
        v.bound = !getDataMode;
        // With 50 rows, a 4-byte integer column gets 200 bytes when bound and 4 when read by
        // SQLGetData. A long column in the latter mode gets none, as otl_lob_stream reads into the
        // caller's buffer.
        const std::size_t bytes = v.bound
                                      ? static_cast<std::size_t>(v.elemBytes) * rows
                                      : (IsLong(v.desc.ftype) ? 0 : static_cast<std::size_t>(v.elemBytes));
        v.buf.assign(bytes, 0);
        v.ind.assign(rows, 0);
        if (v.bound)
            Check(SQLBindCol(stmt, static_cast<SQLUSMALLINT>(v.desc.pos), v.ctype, v.buf.data(), v.elemBytes,
                             v.ind.data()),
                  "SQLBindCol");
    }
    fetched = 0;
    curRow = 0;
    cursorEnd = out.empty();
}

void otl_stream::Impl::MapColumn(BindVariable& v, SQLUSMALLINT column)
{
    const SQLULEN size = v.colsize;
    switch (v.sqltype)
    {
        case SQL_CHAR:
        case SQL_VARCHAR:
        case SQL_WCHAR:
        case SQL_WVARCHAR:
        case SQL_GUID:
            // Size 0 means that the driver states no limit, so it is handled as long text; 32000
            // is the largest size still read as short.
            if (size == 0 || size > 32000)
                SetLongText(v);
            else
            {
                v.desc.ftype = otl_var_char;
                // One more than the column size for the terminator: size 20 gives 21 here and (20
                // * 2 + 1) * 2 = 82 bytes below.
                v.desc.elem_size = static_cast<int>(size) + 1;
                v.ctype = SQL_C_WCHAR;
                // Room for surrogate pairs: two units per character.
                v.elemBytes = static_cast<SQLLEN>(size * 2 + 1) * 2;
            }
            break;
        case SQL_LONGVARCHAR:
        case SQL_WLONGVARCHAR:
            SetLongText(v);
            break;
        case SQL_BINARY:
        case SQL_VARBINARY:
            if (size == 0 || size > 32000)
                SetLongBinary(v);
            else
            {
                v.desc.ftype = otl_var_raw;
                v.desc.elem_size = static_cast<int>(size);
                v.ctype = SQL_C_BINARY;
                v.elemBytes = static_cast<SQLLEN>(size);
            }
            break;
        case SQL_LONGVARBINARY:
            SetLongBinary(v);
            break;
        case SQL_BIT:
        case SQL_TINYINT:
        case SQL_SMALLINT:
            SetFixed(v, otl_var_short, SQL_C_SSHORT, sizeof(SQLSMALLINT));
            break;
        case SQL_INTEGER:
        {
            SQLLEN isUnsigned = SQL_FALSE;
            SQLColAttributeW(stmt, column, SQL_DESC_UNSIGNED, nullptr, 0, nullptr, &isUnsigned);
            // An unsigned value such as 4000000000 does not fit a signed 32-bit integer, so it is
            // read as 64-bit.
            if (isUnsigned == SQL_TRUE)
                SetFixed(v, otl_var_bigint, SQL_C_SBIGINT, sizeof(SQLBIGINT));
            else
                SetFixed(v, otl_var_int, SQL_C_SLONG, sizeof(SQLINTEGER));
            break;
        }
        case SQL_BIGINT:
            SetFixed(v, otl_var_bigint, SQL_C_SBIGINT, sizeof(SQLBIGINT));
            break;
        case SQL_REAL:
            SetFixed(v, otl_var_float, SQL_C_FLOAT, sizeof(SQLREAL));
            break;
        case SQL_FLOAT:
        case SQL_DOUBLE:
        case SQL_DECIMAL:
        case SQL_NUMERIC:
            SetFixed(v, otl_var_double, SQL_C_DOUBLE, sizeof(SQLDOUBLE));
            break;
        case SQL_TYPE_DATE:
        case SQL_TYPE_TIME:
        case SQL_TYPE_TIMESTAMP:
        case SQL_DATE:
        case SQL_TIME:
        case SQL_TIMESTAMP:
            SetFixed(v, otl_var_timestamp, SQL_C_TYPE_TIMESTAMP, sizeof(SQL_TIMESTAMP_STRUCT));
            break;
        default:
            // Anything else is read as text.
            v.desc.ftype = otl_var_char;
            // The same formula as for short text with a size of 256: 257 here and 256 * 2 + 1 =
            // 513 units below.
            v.desc.elem_size = 257;
            v.ctype = SQL_C_WCHAR;
            v.elemBytes = 513 * 2;
            break;
    }
}

void otl_stream::Impl::SetFixed(BindVariable& v, int ftype, SQLSMALLINT ctype, std::size_t bytes)
{
    v.desc.ftype = ftype;
    v.desc.elem_size = static_cast<int>(bytes);
    v.ctype = ctype;
    v.elemBytes = static_cast<SQLLEN>(bytes);
}

void otl_stream::Impl::SetLongText(BindVariable& v)
{
    v.desc.ftype = otl_var_varchar_long;
    v.desc.elem_size = maxLong;
    v.ctype = SQL_C_WCHAR;
    // Counted in two-byte units plus a terminator: a limit of 1000 takes 2002 bytes. Long binary
    // needs no terminator.
    v.elemBytes = (static_cast<SQLLEN>(maxLong) + 1) * 2;
}

void otl_stream::Impl::SetLongBinary(BindVariable& v)
{
    v.desc.ftype = otl_var_raw_long;
    v.desc.elem_size = maxLong;
    v.ctype = SQL_C_BINARY;
    v.elemBytes = maxLong;
}

// Makes curRow point at a readable row, fetching a new block only when the current one is used up.
// Repeated calls without Advance stay on the same row, which lets eof look ahead without losing
// data.
bool otl_stream::Impl::EnsureRow()
{
    if (!executed || out.empty())
        return false;
    if (curRow < fetched)
        return true;
    if (cursorEnd)
        return false;
    const SQLRETURN rc = SQLFetch(stmt);
    if (rc == SQL_NO_DATA)
    {
        cursorEnd = true;
        fetched = curRow = 0;
        // A procedure call's further results (its status among them) would
        // keep the connection busy: they are dropped with the cursor.
        if (kind == Kind::Implicit)
            SQLFreeStmt(stmt, SQL_CLOSE);
        return false;
    }
    Check(rc, "SQLFetch");
    // The rowset holds a single row in this mode, so a successful fetch means exactly one.
    if (getDataMode)
        fetched = 1;
    curRow = 0;
    return fetched > 0;
}

// Returns the current cell without moving on, or null at the end of the data; Advance does the
// step. Bound columns are already in their buffers, other short columns are read here, and long
// ones in LOB mode are left for otl_lob_stream.
BindVariable* otl_stream::Impl::NextCell()
{
    if (!EnsureRow())
        return nullptr;
    BindVariable& v = out[outIndex];
    if (!v.bound && !IsLong(v.desc.ftype))
    {
        const SQLRETURN rc = SQLGetData(stmt, static_cast<SQLUSMALLINT>(v.desc.pos), v.ctype, v.buf.data(),
                                        v.elemBytes, &v.ind[0]);
        Check(rc, "SQLGetData");
        // SQL_NO_DATA means that the driver has nothing more for this cell, which is then treated
        // as NULL.
        if (rc == SQL_NO_DATA)
            v.ind[0] = SQL_NULL_DATA;
    }
    return &v;
}

// Only moves the position: after the last column it wraps to the first one of the next row, and
// the next EnsureRow fetches if that row lies beyond the block.
void otl_stream::Impl::Advance()
{
    if (++outIndex == out.size())
    {
        outIndex = 0;
        ++curRow;
    }
}

// Called for a filled cell, it executes once enough rows are complete. An in/out statement with
// three variables and a buffer of 2 rows executes on the sixth value, a select on the third.
void otl_stream::Impl::AdvanceIn()
{
    if (++inIndex < static_cast<int>(in.size()))
        return;
    inIndex = 0;
    ++inRow;
    if (kind != Kind::InOut || inRow >= inRows)
    {
        const int rows = inRow;
        inRow = 0;
        Execute(rows);
    }
}

BindVariable& otl_stream::Impl::NextIn()
{
    if (in.empty())
        throw otl_exception("No input variables have been defined in SQL statement", 32004, {}, sql);
    return in[static_cast<std::size_t>(inIndex)];
}

// Copies the descriptors into one contiguous array, since they are otherwise embedded in the
// larger BindVariable entries. The returned pointer is valid until that array is filled again.
otl_var_desc* otl_stream::Impl::Descriptions(const std::vector<BindVariable>& variables,
                                             std::vector<otl_var_desc>& descriptions, int& count)
{
    descriptions.clear();
    for (const BindVariable& v : variables)
        descriptions.push_back(v.desc);
    count = static_cast<int>(descriptions.size());
    return descriptions.empty() ? nullptr : descriptions.data();
}

// Frees the handle together with its cursor and bindings, without sending buffered rows. Clearing
// stmt makes a second call harmless.
void otl_stream::Impl::Release() noexcept
{
    if (stmt != SQL_NULL_HSTMT)
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    stmt = SQL_NULL_HSTMT;
}
