#include "database/odbc/OtlStream.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <exception>
#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

#include "database/odbc/OdbcCall.h"
#include "database/odbc/TextConversion.h"

namespace Odbc = Brix::Database::Common::DAL::OdbcOtl;

namespace
{

enum class Kind
{
    Select,
    Implicit,
    InOut
};

struct Var
{
    otl_var_desc desc;
    SQLSMALLINT ctype = 0;
    SQLSMALLINT sqltype = 0;
    SQLULEN colsize = 0;
    SQLSMALLINT digits = 0;
    SQLLEN elemBytes = 0;
    bool bound = true;
    std::vector<unsigned char> buf;
    std::vector<SQLLEN> ind;

    unsigned char* At(SQLULEN row) { return buf.data() + row * static_cast<SQLULEN>(elemBytes); }
};

[[noreturn]] void Incompatible()
{
    throw otl_exception("Incompatible data types in stream operation", otl_error_incompatible_types);
}

bool IsNumeric(int t)
{
    switch (t)
    {
        case otl_var_int:
        case otl_var_short:
        case otl_var_bigint:
        case otl_var_long_int:
        case otl_var_unsigned_int:
        case otl_var_double:
        case otl_var_float:
            return true;
        default:
            return false;
    }
}

bool IsLong(int t)
{
    return t == otl_var_raw_long || t == otl_var_varchar_long || t == otl_var_clob || t == otl_var_blob;
}

bool StartsWithWord(const std::string& text, std::size_t pos, const char* word)
{
    const std::size_t n = std::strlen(word);
    if (pos + n > text.size())
        return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::toupper(static_cast<unsigned char>(text[pos + i])) != word[i])
            return false;
    if (pos + n == text.size())
        return true;
    const auto next = static_cast<unsigned char>(text[pos + n]);
    return !(std::isalnum(next) || next == '_');
}

bool IsSelectText(const std::string& sql)
{
    std::size_t i = 0;
    while (i < sql.size() && (std::isspace(static_cast<unsigned char>(sql[i])) || sql[i] == '('))
        ++i;
    return StartsWithWord(sql, i, "SELECT") || StartsWithWord(sql, i, "WITH");
}

// Sets the ODBC binding of an input variable from its declared type.
void SetUpInput(Var& v, int maxLong)
{
    const int n = v.desc.elem_size;
    switch (v.desc.ftype)
    {
        case otl_var_int:
            v.ctype = SQL_C_SLONG, v.sqltype = SQL_INTEGER, v.elemBytes = sizeof(SQLINTEGER);
            break;
        case otl_var_unsigned_int:
            v.ctype = SQL_C_ULONG, v.sqltype = SQL_BIGINT, v.elemBytes = sizeof(SQLUINTEGER);
            break;
        case otl_var_short:
            v.ctype = SQL_C_SSHORT, v.sqltype = SQL_SMALLINT, v.elemBytes = sizeof(SQLSMALLINT);
            break;
        case otl_var_long_int:
        case otl_var_bigint:
            v.ctype = SQL_C_SBIGINT, v.sqltype = SQL_BIGINT, v.elemBytes = sizeof(SQLBIGINT);
            break;
        case otl_var_double:
            v.ctype = SQL_C_DOUBLE, v.sqltype = SQL_DOUBLE, v.elemBytes = sizeof(SQLDOUBLE);
            break;
        case otl_var_float:
            v.ctype = SQL_C_FLOAT, v.sqltype = SQL_REAL, v.elemBytes = sizeof(SQLREAL);
            break;
        case otl_var_timestamp:
            v.ctype = SQL_C_TYPE_TIMESTAMP, v.sqltype = SQL_TYPE_TIMESTAMP, v.colsize = 23, v.digits = 3;
            v.elemBytes = sizeof(SQL_TIMESTAMP_STRUCT);
            break;
        case otl_var_char:
            v.ctype = SQL_C_WCHAR, v.sqltype = SQL_WVARCHAR, v.colsize = std::max(n - 1, 1);
            v.elemBytes = static_cast<SQLLEN>(n) * 2;
            break;
        case otl_var_varchar_long:
        case otl_var_clob:
            v.ctype = SQL_C_WCHAR, v.sqltype = SQL_WLONGVARCHAR, v.colsize = static_cast<SQLULEN>(maxLong);
            v.elemBytes = (static_cast<SQLLEN>(maxLong) + 1) * 2;
            v.desc.elem_size = maxLong;
            break;
        case otl_var_raw:
            v.ctype = SQL_C_BINARY, v.sqltype = SQL_VARBINARY, v.colsize = static_cast<SQLULEN>(n);
            v.elemBytes = n;
            break;
        case otl_var_raw_long:
        case otl_var_blob:
            v.ctype = SQL_C_BINARY, v.sqltype = SQL_LONGVARBINARY, v.colsize = static_cast<SQLULEN>(maxLong);
            v.elemBytes = maxLong;
            v.desc.elem_size = maxLong;
            break;
        default:
            throw otl_exception("Unsupported data type: " + std::to_string(v.desc.ftype),
                                otl_error_unsupported_type);
    }
    if (v.elemBytes < 1)
        v.elemBytes = 1;
}

// Reads the declaration between "<" and ">" of a bind variable.
Var ParseDeclaration(const std::string& name, std::string decl, const std::string& sql)
{
    std::string lower;
    for (char c : decl)
        if (!std::isspace(static_cast<unsigned char>(c)))
            lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    std::string type = lower;
    const std::size_t comma = lower.find(',');
    if (comma != std::string::npos)
    {
        type = lower.substr(0, comma);
        const std::string direction = lower.substr(comma + 1);
        if (direction != "in")
            throw otl_exception("Invalid bind variable declaration: only input variables are supported",
                                otl_error_invalid_bind_declaration, {}, sql);
    }
    Var v;
    v.desc.name = ":" + name;
    auto sized = [&](const char* prefix, int code)
    {
        const std::size_t p = std::strlen(prefix);
        if (type.size() < p + 3 || type.compare(0, p, prefix) != 0 || type[p] != '[' || type.back() != ']')
            return false;
        const std::string digits = type.substr(p + 1, type.size() - p - 2);
        if (digits.empty() || digits.size() > 9 ||
            !std::all_of(digits.begin(), digits.end(),
                         [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
            return false;
        const int size = std::stoi(digits);
        if (size < 1)
            return false;
        v.desc.ftype = code;
        v.desc.elem_size = size;
        return true;
    };
    // The declaration types without a size, with the variable types they give.
    static const std::pair<std::string_view, int> kPlainTypes[] = {
        {"int", otl_var_int},
        {"unsigned", otl_var_unsigned_int},
        {"short", otl_var_short},
        {"long", otl_var_long_int},
        {"bigint", otl_var_bigint},
        {"ubigint", otl_var_bigint},
        {"double", otl_var_double},
        {"float", otl_var_float},
        {"timestamp", otl_var_timestamp},
        {"raw", otl_var_raw_long},
        {"raw_long", otl_var_raw_long},
        {"varchar_long", otl_var_varchar_long},
        {"clob", otl_var_clob},
        {"blob", otl_var_blob},
    };
    const auto plain = std::find_if(std::begin(kPlainTypes), std::end(kPlainTypes),
                                    [&](const auto& entry) { return entry.first == type; });
    if (plain != std::end(kPlainTypes))
        v.desc.ftype = plain->second;
    else if (!sized("char", otl_var_char) && !sized("raw", otl_var_raw))
        throw otl_exception("Invalid bind variable declaration", otl_error_invalid_bind_declaration, {}, sql);
    switch (v.desc.ftype)
    {
        case otl_var_int:
        case otl_var_unsigned_int:
        case otl_var_float:
            v.desc.elem_size = 4;
            break;
        case otl_var_short:
            v.desc.elem_size = 2;
            break;
        case otl_var_long_int:
        case otl_var_bigint:
        case otl_var_double:
            v.desc.elem_size = 8;
            break;
        case otl_var_timestamp:
            v.desc.elem_size = sizeof(SQL_TIMESTAMP_STRUCT);
            break;
        default:
            break;
    }
    return v;
}

// Replaces the ":name<type>" declarations outside quoted text by "?" and
// collects them in order.
std::string ParseStatement(const std::string& sql, std::vector<Var>& vars)
{
    std::string out;
    out.reserve(sql.size());
    char quote = 0;
    for (std::size_t i = 0; i < sql.size(); ++i)
    {
        const char c = sql[i];
        if (quote != 0)
        {
            out.push_back(c);
            if (c == quote)
                quote = 0;
            continue;
        }
        if (c == '\'' || c == '"' || c == '`')
        {
            quote = c;
            out.push_back(c);
            continue;
        }
        if (c == ':' && i + 1 < sql.size())
        {
            std::size_t j = i + 1;
            while (j < sql.size() &&
                   (std::isalnum(static_cast<unsigned char>(sql[j])) || sql[j] == '_' || sql[j] == '#'))
                ++j;
            if (j > i + 1 && j < sql.size() && sql[j] == '<')
            {
                const std::size_t close = sql.find('>', j);
                if (close == std::string::npos)
                    throw otl_exception("Invalid bind variable declaration",
                                        otl_error_invalid_bind_declaration, {}, sql);
                Var v = ParseDeclaration(sql.substr(i + 1, j - i - 1), sql.substr(j + 1, close - j - 1), sql);
                v.desc.pos = static_cast<int>(vars.size()) + 1;
                vars.push_back(std::move(v));
                out.push_back('?');
                i = close;
                continue;
            }
        }
        out.push_back(c);
    }
    return out;
}

}  // namespace

struct otl_stream::Impl
{
    otl_connect* connect = nullptr;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    std::string sql;
    Kind kind = Kind::InOut;
    int bufferSize = 1;
    int maxLong = 32760;
    std::vector<Var> in;
    std::vector<Var> out;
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

    [[noreturn]] void Fail(SQLRETURN, const char* call) const
    {
        throw Odbc::Detail::DiagnosticException(SQL_HANDLE_STMT, stmt, connect->get_secret(), sql, call);
    }
    void Check(SQLRETURN rc, const char* call) const
    {
        if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO && rc != SQL_NO_DATA)
            Fail(rc, call);
    }

    void Prepare(bool lobMode)
    {
        const std::string prepared = ParseStatement(sql, in);
        kind = lobMode ? Kind::Implicit : (IsSelectText(sql) ? Kind::Select : Kind::InOut);
        inRows = kind == Kind::InOut ? bufferSize : 1;
        maxLong = std::max(connect->get_max_long_size(), 1);
        SQLHSTMT h = SQL_NULL_HSTMT;
        Odbc::Detail::Check(SQLAllocHandle(SQL_HANDLE_STMT, connect->get_hdbc(), &h), SQL_HANDLE_DBC,
                            connect->get_hdbc(), connect->get_secret(), sql, "SQLAllocHandle");
        stmt = h;
        std::u16string wide = Odbc::Detail::Wide(prepared);
        Check(
            SQLPrepareW(stmt, reinterpret_cast<SQLWCHAR*>(wide.data()), static_cast<SQLINTEGER>(wide.size())),
            "SQLPrepare");
        if (in.empty())
            return;
        Check(SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_BIND_TYPE,
                             reinterpret_cast<SQLPOINTER>(SQL_PARAM_BIND_BY_COLUMN), 0),
              "SQLSetStmtAttr");
        for (Var& v : in)
        {
            SetUpInput(v, maxLong);
            v.desc.array_size = inRows;
            v.buf.assign(static_cast<std::size_t>(v.elemBytes) * inRows, 0);
            v.ind.assign(inRows, 0);
            Check(SQLBindParameter(stmt, static_cast<SQLUSMALLINT>(v.desc.pos), SQL_PARAM_INPUT, v.ctype,
                                   v.sqltype, v.colsize, v.digits, v.buf.data(), v.elemBytes, v.ind.data()),
                  "SQLBindParameter");
        }
    }

    void Execute(int rows)
    {
        if (executed && kind != Kind::InOut)
            SQLFreeStmt(stmt, SQL_CLOSE);
        out.clear();
        fetched = curRow = 0;
        outIndex = 0;
        cursorEnd = true;
        if (!in.empty())
            Check(SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE,
                                 reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(rows)), 0),
                  "SQLSetStmtAttr");
        connect->note_statement(sql.c_str());
        const SQLRETURN rc = SQLExecute(stmt);
        Check(rc, "SQLExecute");
        executed = true;
        SQLLEN count = 0;
        if (rc != SQL_NO_DATA && SQL_SUCCEEDED(SQLRowCount(stmt, &count)) && count > 0)
            rpc += static_cast<long>(count);
        if (kind == Kind::InOut)
        {
            SQLFreeStmt(stmt, SQL_CLOSE);
            return;
        }
        DescribeColumns();
    }

    void DescribeColumns()
    {
        SQLSMALLINT n = 0;
        Check(SQLNumResultCols(stmt, &n), "SQLNumResultCols");
        SQLFreeStmt(stmt, SQL_UNBIND);
        out.assign(static_cast<std::size_t>(n), Var{});
        getDataMode = false;
        for (SQLSMALLINT i = 0; i < n; ++i)
        {
            Var& v = out[i];
            SQLWCHAR name[256] = {};
            SQLSMALLINT nameLength = 0;
            SQLSMALLINT type = 0;
            SQLULEN size = 0;
            SQLSMALLINT digits = 0;
            SQLSMALLINT nullable = 0;
            Check(SQLDescribeColW(stmt, static_cast<SQLUSMALLINT>(i + 1), name, 256, &nameLength, &type,
                                  &size, &digits, &nullable),
                  "SQLDescribeCol");
            v.desc.name = Odbc::Utf16ToUtf8(reinterpret_cast<const char16_t*>(name));
            v.desc.pos = i + 1;
            v.sqltype = type;
            v.colsize = size;
            v.digits = digits;
            MapColumn(v, static_cast<SQLUSMALLINT>(i + 1));
            if (IsLong(v.desc.ftype) && lobMode)
                getDataMode = true;
        }
        const int rows = getDataMode ? 1 : bufferSize;
        Check(
            SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0),
            "SQLSetStmtAttr");
        Check(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE,
                             reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(rows)), 0),
              "SQLSetStmtAttr");
        Check(SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0), "SQLSetStmtAttr");
        for (Var& v : out)
        {
            v.desc.array_size = rows;
            v.bound = !getDataMode;
            const std::size_t bytes =
                v.bound ? static_cast<std::size_t>(v.elemBytes) * rows
                        : (IsLong(v.desc.ftype) ? 0 : static_cast<std::size_t>(v.elemBytes));
            v.buf.assign(bytes, 0);
            v.ind.assign(rows, 0);
            if (v.bound)
                Check(SQLBindCol(stmt, static_cast<SQLUSMALLINT>(v.desc.pos), v.ctype, v.buf.data(),
                                 v.elemBytes, v.ind.data()),
                      "SQLBindCol");
        }
        fetched = 0;
        curRow = 0;
        cursorEnd = out.empty();
    }

    void MapColumn(Var& v, SQLUSMALLINT column)
    {
        const SQLULEN size = v.colsize;
        switch (v.sqltype)
        {
            case SQL_CHAR:
            case SQL_VARCHAR:
            case SQL_WCHAR:
            case SQL_WVARCHAR:
            case SQL_GUID:
                if (size == 0 || size > 32000)
                    SetLongText(v);
                else
                {
                    v.desc.ftype = otl_var_char;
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
                v.desc.elem_size = 257;
                v.ctype = SQL_C_WCHAR;
                v.elemBytes = 513 * 2;
                break;
        }
    }

    void SetFixed(Var& v, int ftype, SQLSMALLINT ctype, std::size_t bytes)
    {
        v.desc.ftype = ftype;
        v.desc.elem_size = static_cast<int>(bytes);
        v.ctype = ctype;
        v.elemBytes = static_cast<SQLLEN>(bytes);
    }
    void SetLongText(Var& v)
    {
        v.desc.ftype = otl_var_varchar_long;
        v.desc.elem_size = maxLong;
        v.ctype = SQL_C_WCHAR;
        v.elemBytes = (static_cast<SQLLEN>(maxLong) + 1) * 2;
    }
    void SetLongBinary(Var& v)
    {
        v.desc.ftype = otl_var_raw_long;
        v.desc.elem_size = maxLong;
        v.ctype = SQL_C_BINARY;
        v.elemBytes = maxLong;
    }

    bool lobMode = false;

    // Makes a row current; false at end of data.
    bool EnsureRow()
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
            return false;
        }
        Check(rc, "SQLFetch");
        if (getDataMode)
            fetched = 1;
        curRow = 0;
        return fetched > 0;
    }

    // The cell of the next result column, loaded; null at end of data.
    Var* NextCell()
    {
        if (!EnsureRow())
            return nullptr;
        Var& v = out[outIndex];
        if (!v.bound && !IsLong(v.desc.ftype))
        {
            const SQLRETURN rc = SQLGetData(stmt, static_cast<SQLUSMALLINT>(v.desc.pos), v.ctype,
                                            v.buf.data(), v.elemBytes, &v.ind[0]);
            Check(rc, "SQLGetData");
            if (rc == SQL_NO_DATA)
                v.ind[0] = SQL_NULL_DATA;
        }
        return &v;
    }
    SQLULEN Row(const Var& v) const { return v.bound ? curRow : 0; }
    void Advance()
    {
        if (++outIndex == out.size())
        {
            outIndex = 0;
            ++curRow;
        }
    }

    void AdvanceIn()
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

    Var& NextIn()
    {
        if (in.empty())
            throw otl_exception("No input variables have been defined in SQL statement", 32004, {}, sql);
        return in[static_cast<std::size_t>(inIndex)];
    }

    void Release() noexcept
    {
        if (stmt != SQL_NULL_HSTMT)
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        stmt = SQL_NULL_HSTMT;
    }
};

otl_stream::otl_stream() = default;

otl_stream::otl_stream(int bufferSize, const char* sql, otl_connect& connect, const char* refCursor,
                       const char* label)
{
    open(bufferSize, sql, connect, refCursor, label);
}

otl_stream::~otl_stream() noexcept(false)
{
    if (!m_impl)
        return;
    if (std::uncaught_exceptions() > 0)
    {
        // Rows buffered for a statement whose caller is failing are dropped,
        // not sent half-way.
        m_impl->Release();
        m_impl.reset();
        return;
    }
    close();
}

void otl_stream::open(int bufferSize, const char* sql, otl_connect& connect, const char*, const char*)
{
    if (m_impl)
        close();
    if (bufferSize <= 0)
        throw otl_exception("Invalid stream buffer size (<=0)", otl_error_invalid_buffer_size, {},
                            sql ? sql : "");
    if (connect.connected == 0)
        throw otl_exception("otl_connect is not connected", otl_error_not_connected, {}, sql ? sql : "");
    auto impl = std::make_unique<Impl>();
    impl->connect = &connect;
    impl->sql = sql != nullptr ? sql : "";
    impl->bufferSize = bufferSize;
    impl->lobMode = m_lobMode;
    try
    {
        impl->Prepare(m_lobMode);
        if (impl->in.empty())
            impl->Execute(1);
    }
    catch (...)
    {
        impl->Release();
        throw;
    }
    m_impl = std::move(impl);
}

void otl_stream::close()
{
    if (!m_impl)
        return;
    std::unique_ptr<Impl> impl = std::move(m_impl);
    struct Releaser
    {
        Impl& i;
        ~Releaser() { i.Release(); }
    } releaser{*impl};
    if (impl->kind == Kind::InOut)
    {
        if (impl->inIndex != 0)
            throw otl_exception("Row must be full for flushing output stream", otl_error_row_not_full, {},
                                impl->sql);
        if (impl->inRow > 0)
        {
            const int rows = impl->inRow;
            impl->inRow = 0;
            impl->Execute(rows);
        }
    }
}

bool otl_stream::good() const
{
    return m_impl != nullptr;
}

int otl_stream::eof()
{
    if (!m_impl)
        return 1;
    return m_impl->EnsureRow() ? 0 : 1;
}

void otl_stream::flush()
{
    if (!m_impl || m_impl->kind != Kind::InOut)
        return;
    if (m_impl->inIndex != 0)
        throw otl_exception("Row must be full for flushing output stream", otl_error_row_not_full, {},
                            m_impl->sql);
    if (m_impl->inRow > 0)
    {
        const int rows = m_impl->inRow;
        m_impl->inRow = 0;
        m_impl->Execute(rows);
    }
}

int otl_stream::is_null() const
{
    return m_impl && m_impl->lastNull ? 1 : 0;
}

long otl_stream::get_rpc() const
{
    return m_impl ? m_impl->rpc : 0;
}

void otl_stream::set_lob_stream_mode(bool mode)
{
    m_lobMode = mode;
}

int otl_stream::get_stream_buffer_size() const
{
    return m_impl ? m_impl->bufferSize : 0;
}

otl_var_desc* otl_stream::describe_in_vars(int& count)
{
    count = m_impl ? static_cast<int>(m_impl->in.size()) : 0;
    return count > 0 ? &m_impl->in[0].desc : nullptr;
}

otl_var_desc* otl_stream::describe_out_vars(int& count)
{
    count = m_impl ? static_cast<int>(m_impl->out.size()) : 0;
    return count > 0 ? &m_impl->out[0].desc : nullptr;
}

otl_var_desc* otl_stream::describe_next_in_var()
{
    if (!m_impl || m_impl->in.empty())
        return nullptr;
    return &m_impl->in[static_cast<std::size_t>(m_impl->inIndex)].desc;
}

otl_var_desc* otl_stream::describe_next_out_var()
{
    if (!m_impl || m_impl->out.empty())
        return nullptr;
    return &m_impl->out[m_impl->outIndex].desc;
}

namespace
{

otl_exception NotOpen()
{
    return otl_exception("The stream is not open", otl_error_stream_not_open);
}

template <class T>
void Store(unsigned char* p, T value)
{
    std::memcpy(p, &value, sizeof value);
}

template <class T>
T Load(const unsigned char* p)
{
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

template <class T>
void StoreNumber(Var& v, unsigned char* p, T value)
{
    switch (v.desc.ftype)
    {
        case otl_var_int:
            Store<SQLINTEGER>(p, static_cast<SQLINTEGER>(value));
            break;
        case otl_var_unsigned_int:
            Store<SQLUINTEGER>(p, static_cast<SQLUINTEGER>(value));
            break;
        case otl_var_short:
            Store<SQLSMALLINT>(p, static_cast<SQLSMALLINT>(value));
            break;
        case otl_var_long_int:
        case otl_var_bigint:
            Store<SQLBIGINT>(p, static_cast<SQLBIGINT>(value));
            break;
        case otl_var_double:
            Store<SQLDOUBLE>(p, static_cast<SQLDOUBLE>(value));
            break;
        case otl_var_float:
            Store<SQLREAL>(p, static_cast<SQLREAL>(value));
            break;
        default:
            Incompatible();
    }
}

long long LoadInteger(const Var& v, const unsigned char* p)
{
    switch (v.desc.ftype)
    {
        case otl_var_int:
            return Load<SQLINTEGER>(p);
        case otl_var_short:
            return Load<SQLSMALLINT>(p);
        case otl_var_bigint:
        case otl_var_long_int:
            return Load<SQLBIGINT>(p);
        case otl_var_float:
            return static_cast<long long>(std::trunc(Load<SQLREAL>(p)));
        case otl_var_double:
            return static_cast<long long>(std::trunc(Load<SQLDOUBLE>(p)));
        default:
            Incompatible();
    }
}

double LoadFloating(const Var& v, const unsigned char* p)
{
    switch (v.desc.ftype)
    {
        case otl_var_int:
            return Load<SQLINTEGER>(p);
        case otl_var_short:
            return Load<SQLSMALLINT>(p);
        case otl_var_bigint:
        case otl_var_long_int:
            return static_cast<double>(Load<SQLBIGINT>(p));
        case otl_var_float:
            return Load<SQLREAL>(p);
        case otl_var_double:
            return Load<SQLDOUBLE>(p);
        default:
            Incompatible();
    }
}

unsigned long Pow10(int n)
{
    unsigned long r = 1;
    for (int i = 0; i < n; ++i)
        r *= 10;
    return r;
}

// The state of an open stream; every read and write of a closed one fails.
otl_stream::Impl& Opened(const std::unique_ptr<otl_stream::Impl>& impl)
{
    if (!impl)
        throw NotOpen();
    return *impl;
}

// A number into the next input variable, which must be numeric: stored in
// the variable's own type.
template <class T>
void WriteNumber(otl_stream::Impl& impl, T value)
{
    Var& v = impl.NextIn();
    if (!IsNumeric(v.desc.ftype))
        Incompatible();
    const auto row = static_cast<SQLULEN>(impl.inRow);
    StoreNumber(v, v.At(row), value);
    v.ind[row] = 0;
    impl.AdvanceIn();
}

// The next result cell, which must be numeric, loaded by `load`; zero when
// it is NULL, the value untouched at the end of the data.
template <class T>
void ReadNumber(otl_stream::Impl& impl, T& value, T (*load)(const Var&, const unsigned char*))
{
    Var* v = impl.NextCell();
    if (v == nullptr)
        return;
    if (!IsNumeric(v->desc.ftype))
        Incompatible();
    const SQLULEN row = impl.Row(*v);
    impl.lastNull = v->ind[row] == SQL_NULL_DATA;
    value = impl.lastNull ? T{} : load(*v, v->At(row));
    impl.Advance();
}

}  // namespace

void otl_stream::write_integer(long long value, int)
{
    WriteNumber(Opened(m_impl), value);
}

void otl_stream::write_floating(double value, int)
{
    WriteNumber(Opened(m_impl), value);
}

void otl_stream::write_datetime(const otl_datetime& value)
{
    Var& v = Opened(m_impl).NextIn();
    if (v.desc.ftype != otl_var_timestamp)
        Incompatible();
    SQL_TIMESTAMP_STRUCT ts{};
    ts.year = static_cast<SQLSMALLINT>(value.year);
    ts.month = static_cast<SQLUSMALLINT>(value.month);
    ts.day = static_cast<SQLUSMALLINT>(value.day);
    ts.hour = static_cast<SQLUSMALLINT>(value.hour);
    ts.minute = static_cast<SQLUSMALLINT>(value.minute);
    ts.second = static_cast<SQLUSMALLINT>(value.second);
    if (value.frac_precision > 0 && value.frac_precision <= 9)
    {
        // The parameter carries milliseconds; finer parts are dropped.
        const unsigned long nanoseconds = value.fraction * Pow10(9 - value.frac_precision);
        ts.fraction = static_cast<SQLUINTEGER>(nanoseconds / 1000000 * 1000000);
    }
    const auto row = static_cast<SQLULEN>(m_impl->inRow);
    Store(v.At(row), ts);
    v.ind[row] = 0;
    m_impl->AdvanceIn();
}

void otl_stream::write_null()
{
    Var& v = Opened(m_impl).NextIn();
    v.ind[static_cast<std::size_t>(m_impl->inRow)] = SQL_NULL_DATA;
    m_impl->AdvanceIn();
}

void otl_stream::write_bytes(const void* data, long long length)
{
    Var& v = Opened(m_impl).NextIn();
    const int t = v.desc.ftype;
    if (t != otl_var_raw && t != otl_var_raw_long && t != otl_var_blob)
        Incompatible();
    if (length < 0 || length > v.elemBytes)
        throw otl_exception("Input otl_long_string is too large to fit into the buffer",
                            otl_error_long_string_too_large, {}, m_impl->sql);
    const auto row = static_cast<SQLULEN>(m_impl->inRow);
    if (length > 0)
        std::memcpy(v.At(row), data, static_cast<std::size_t>(length));
    v.ind[row] = static_cast<SQLLEN>(length);
    m_impl->AdvanceIn();
}

void otl_stream::write_unicode(const char16_t* units, long long count)
{
    Var& v = Opened(m_impl).NextIn();
    const int t = v.desc.ftype;
    if (t == otl_var_char)
    {
        if (count > v.desc.elem_size - 1)
            throw otl_exception("Input string value is too large to fit into the buffer",
                                otl_error_string_too_large, {}, m_impl->sql);
    }
    else if (t == otl_var_varchar_long || t == otl_var_clob)
    {
        if (count > v.desc.elem_size)
            throw otl_exception("Input otl_long_string is too large to fit into the buffer",
                                otl_error_long_string_too_large, {}, m_impl->sql);
    }
    else
        Incompatible();
    const auto row = static_cast<SQLULEN>(m_impl->inRow);
    unsigned char* p = v.At(row);
    const std::size_t bytes = static_cast<std::size_t>(count) * 2;
    if (bytes > 0)
        std::memcpy(p, units, bytes);
    p[bytes] = 0;
    p[bytes + 1] = 0;
    v.ind[row] = static_cast<SQLLEN>(bytes);
    m_impl->AdvanceIn();
}

void otl_stream::read_integer(long long& value, int)
{
    ReadNumber(Opened(m_impl), value, LoadInteger);
}

void otl_stream::read_floating(double& value)
{
    ReadNumber(Opened(m_impl), value, LoadFloating);
}

void otl_stream::read_datetime(otl_datetime& value)
{
    Var* v = Opened(m_impl).NextCell();
    if (v == nullptr)
        return;
    if (v->desc.ftype != otl_var_timestamp)
        Incompatible();
    const SQLULEN row = m_impl->Row(*v);
    m_impl->lastNull = v->ind[row] == SQL_NULL_DATA;
    if (!m_impl->lastNull)
    {
        const auto ts = Load<SQL_TIMESTAMP_STRUCT>(v->At(row));
        value.year = ts.year;
        value.month = ts.month;
        value.day = ts.day;
        value.hour = ts.hour;
        value.minute = ts.minute;
        value.second = ts.second;
        value.fraction = value.frac_precision > 0 && value.frac_precision <= 9
                             ? ts.fraction / Pow10(9 - value.frac_precision)
                             : 0;
    }
    m_impl->Advance();
}

void otl_stream::read_long_string(otl_long_string& value)
{
    Var* v = Opened(m_impl).NextCell();
    if (v == nullptr)
        return;
    const int t = v->desc.ftype;
    if (t == otl_var_varchar_long || t == otl_var_clob)
        throw otl_exception(
            "otl_long_unicode_string should be used with strings when OTL_UNICODE is enabled,  and "
            "otl_long_string "
            "should be use with strings when OTL_UNICODE is not enabled",
            otl_error_long_unicode_string, {}, m_impl->sql);
    if (t != otl_var_raw && t != otl_var_raw_long && t != otl_var_blob)
        Incompatible();
    long long length = 0;
    if (v->bound)
    {
        const SQLLEN ind = v->ind[m_impl->Row(*v)];
        m_impl->lastNull = ind == SQL_NULL_DATA;
        if (!m_impl->lastNull)
        {
            const long long available =
                ind == SQL_NO_TOTAL ? v->elemBytes : std::min<long long>(ind, v->elemBytes);
            length = std::min<long long>(available, value.buf_size);
            if (length > 0)
                std::memcpy(value.v, v->At(m_impl->Row(*v)), static_cast<std::size_t>(length));
        }
    }
    else
    {
        // A long column read in one go: at most the buffer's size.
        SQLLEN ind = 0;
        unsigned char scratch = 0;
        void* target = value.buf_size > 0 ? static_cast<void*>(value.v) : &scratch;
        const SQLRETURN rc = SQLGetData(m_impl->stmt, static_cast<SQLUSMALLINT>(v->desc.pos), SQL_C_BINARY,
                                        target, std::max(value.buf_size, 0), &ind);
        m_impl->Check(rc, "SQLGetData");
        m_impl->lastNull = rc == SQL_NO_DATA || ind == SQL_NULL_DATA;
        if (!m_impl->lastNull)
            length = ind == SQL_NO_TOTAL ? value.buf_size : std::min<long long>(ind, value.buf_size);
    }
    value.set_len(static_cast<int>(length));
    m_impl->Advance();
}

bool otl_stream::read_unicode(std::u16string& value)
{
    Var* v = Opened(m_impl).NextCell();
    if (v == nullptr)
        return false;
    const int t = v->desc.ftype;
    if (t != otl_var_char && t != otl_var_varchar_long && t != otl_var_clob)
        Incompatible();
    value.clear();
    if (v->bound || t == otl_var_char)
    {
        const SQLULEN row = m_impl->Row(*v);
        const SQLLEN ind = v->ind[row];
        m_impl->lastNull = ind == SQL_NULL_DATA;
        if (!m_impl->lastNull)
        {
            const std::size_t capacity = static_cast<std::size_t>(v->elemBytes) / 2 - 1;
            std::size_t units = ind == SQL_NO_TOTAL ? capacity : std::min<std::size_t>(ind / 2, capacity);
            const auto* p = reinterpret_cast<const char16_t*>(v->At(row));
            std::size_t n = 0;
            while (n < units && p[n] != 0)
                ++n;
            value.assign(p, n);
        }
    }
    else
    {
        // A long text column in LOB-stream mode: read it whole, in chunks.
        char16_t chunk[4096];
        m_impl->lastNull = false;
        for (;;)
        {
            SQLLEN ind = 0;
            const SQLRETURN rc = SQLGetData(m_impl->stmt, static_cast<SQLUSMALLINT>(v->desc.pos), SQL_C_WCHAR,
                                            chunk, sizeof chunk, &ind);
            if (rc == SQL_NO_DATA)
                break;
            m_impl->Check(rc, "SQLGetData");
            if (ind == SQL_NULL_DATA)
            {
                m_impl->lastNull = true;
                break;
            }
            std::size_t units = (ind == SQL_NO_TOTAL || ind >= static_cast<SQLLEN>(sizeof chunk))
                                    ? sizeof chunk / 2 - 1
                                    : static_cast<std::size_t>(ind) / 2;
            value.append(chunk, units);
            if (rc == SQL_SUCCESS)
                break;
        }
    }
    m_impl->Advance();
    return true;
}

void otl_stream::read_lob(otl_lob_stream& lob)
{
    Var* v = Opened(m_impl).NextCell();
    if (v == nullptr)
        return;
    if (!IsLong(v->desc.ftype) || v->bound)
        Incompatible();
    lob.m_stream = this;
    lob.m_column = v->desc.pos;
    lob.m_total = 0;
    lob.m_eof = false;
    lob.m_first = true;
    lob.m_null = false;
    m_impl->Advance();
}

otl_lob_stream& otl_lob_stream::operator>>(otl_long_string& piece)
{
    if (m_stream == nullptr || !m_stream->m_impl)
        throw otl_exception("CLOB/BLOB stream is not open for reading", otl_error_lob_not_open_for_reading);
    piece.set_len(0);
    if (m_eof)
        return *this;
    otl_stream::Impl& impl = *m_stream->m_impl;
    SQLLEN ind = 0;
    unsigned char scratch = 0;
    void* target = piece.buf_size > 0 ? static_cast<void*>(piece.v) : &scratch;
    const SQLRETURN rc = SQLGetData(impl.stmt, static_cast<SQLUSMALLINT>(m_column), SQL_C_BINARY, target,
                                    std::max(piece.buf_size, 0), &ind);
    if (rc == SQL_NO_DATA)
    {
        m_eof = true;
        return *this;
    }
    impl.Check(rc, "SQLGetData");
    if (ind == SQL_NULL_DATA)
    {
        m_null = true;
        m_eof = true;
        m_total = 0;
        impl.lastNull = true;
        return *this;
    }
    if (rc == SQL_SUCCESS)
    {
        piece.set_len(static_cast<int>(ind));
        if (m_first)
            m_total = static_cast<int>(ind);
        m_eof = true;
    }
    else
    {
        piece.set_len(piece.buf_size);
        if (m_first)
            m_total = ind == SQL_NO_TOTAL ? 0 : static_cast<int>(ind);
    }
    m_first = false;
    return *this;
}

void otl_lob_stream::close()
{
    m_stream = nullptr;
    m_eof = true;
}
