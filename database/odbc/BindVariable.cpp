/*
 * Turns SQL with declared variables such as ":id<int>" into text with "?" markers and describes
 * the variables for ODBC binding. ParseStatement walks the text, leaves quoted parts alone and
 * passes each declaration to ParseDeclaration, which settles type and size. SetUpInput later
 * derives the ODBC types and the buffer size from that description, so it needs a variable whose
 * type is already set. Malformed declarations and unsupported types end in an otl_exception.
 */
#include "database/odbc/BindVariable.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>
#include <string_view>
#include <utility>

namespace Brix::Database::Common::DAL::OdbcOtl::Detail
{

// Marked as not returning, so a function with a result can end in this call without a return
// statement.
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

// These are the four types whose buffers SetUpInput sizes by maxLong, because their declarations
// carry no size.
bool IsLong(int t)
{
    return t == otl_var_raw_long || t == otl_var_varchar_long || t == otl_var_clob || t == otl_var_blob;
}

namespace
{

// The word must be given in capitals, since only the text is converted. It has to end at a word
// boundary: "select*" matches SELECT, while "selected" and "select_x" do not.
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

}  // namespace

// Leading blanks and opening parentheses are skipped, so "((select 1) union ..." counts as a query
// too.
bool IsSelectText(const std::string& sql)
{
    std::size_t i = 0;
    while (i < sql.size() && (std::isspace(static_cast<unsigned char>(sql[i])) || sql[i] == '('))
        ++i;
    return StartsWithWord(sql, i, "SELECT") || StartsWithWord(sql, i, "WITH");
}

void SetUpInput(BindVariable& v, int maxLong)
{
    const int n = v.desc.elem_size;
    switch (v.desc.ftype)
    {
        case otl_var_int:
            v.ctype = SQL_C_SLONG, v.sqltype = SQL_INTEGER, v.elemBytes = sizeof(SQLINTEGER);
            break;
        case otl_var_unsigned_int:
            // Bound as BIGINT because a signed 32-bit INTEGER ends at 2147483647, while an
            // unsigned value such as 3000000000 still fits the C buffer.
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
            // A timestamp such as "2024-01-01 12:00:00.000" has 23 characters, three of them
            // fractional digits.
            v.ctype = SQL_C_TYPE_TIMESTAMP, v.sqltype = SQL_TYPE_TIMESTAMP, v.colsize = 23, v.digits = 3;
            v.elemBytes = sizeof(SQL_TIMESTAMP_STRUCT);
            break;
        case otl_var_char:
            // The declared size includes the terminator: char[31] gives 30 characters and a buffer
            // of 62 bytes, two per UTF-16 unit. For char[1] the column size is kept at 1 and not
            // 0.
            v.ctype = SQL_C_WCHAR, v.sqltype = SQL_WVARCHAR, v.colsize = std::max(n - 1, 1);
            v.elemBytes = static_cast<SQLLEN>(n) * 2;
            break;
        case otl_var_varchar_long:
        case otl_var_clob:
            v.ctype = SQL_C_WCHAR, v.sqltype = SQL_WLONGVARCHAR, v.colsize = static_cast<SQLULEN>(maxLong);
            // Room for maxLong units and a terminator: 1000 gives 2002 bytes. The cast comes
            // before the addition, so the sum is not computed in int.
            v.elemBytes = (static_cast<SQLLEN>(maxLong) + 1) * 2;
            v.desc.elem_size = maxLong;
            break;
        case otl_var_raw:
            // Binary data has no terminator, so raw[16] means 16 for both the column and the
            // buffer.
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
    // A maxLong of zero would otherwise give the binary long types an empty buffer.
    if (v.elemBytes < 1)
        v.elemBytes = 1;
}

namespace
{

// Reads the declaration between "<" and ">" of a bind variable.
BindVariable ParseDeclaration(const std::string& name, std::string decl, const std::string& sql)
{
    // Blanks are dropped and letters lowered first, so "Char [31], IN" is compared as
    // "char[31],in".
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
        // A declaration without a comma is an input variable as well; a direction such as "out" is
        // refused.
        if (direction != "in")
            throw otl_exception("Invalid bind variable declaration: only input variables are supported",
                                otl_error_invalid_bind_declaration, {}, sql);
    }
    BindVariable v;
    v.desc.name = ":" + name;
    auto sized = [&](const char* prefix, int code)
    {
        const std::size_t p = std::strlen(prefix);
        // Requires at least the prefix and "[1]", which also keeps the indexing in range. For
        // "char[31]" the prefix length is 4 and the digits are the 2 characters from index 5.
        if (type.size() < p + 3 || type.compare(0, p, prefix) != 0 || type[p] != '[' || type.back() != ']')
            return false;
        const std::string digits = type.substr(p + 1, type.size() - p - 2);
        // At most nine digits are taken: 999999999 still fits an int, so stoi cannot overflow.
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
    // Whole names are tried first. A bare "raw" therefore becomes the long type, while "raw[16]"
    // is not in the table and goes on to the sized form.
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
        // Sized types already have their length, and the long types receive theirs in SetUpInput.
        default:
            break;
    }
    return v;
}

}  // namespace

std::string ParseStatement(const std::string& sql, std::vector<BindVariable>& vars)
{
    std::string out;
    out.reserve(sql.size());
    // Holds the quote character that is open, or 0 outside quotes. A doubled quote, as in 'it''s',
    // closes and reopens at once, so the text after it still counts as quoted.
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
            // A declaration needs a name directly followed by "<". Other colons are copied
            // unchanged, as in "a::int" or "12:30".
            if (j > i + 1 && j < sql.size() && sql[j] == '<')
            {
                const std::size_t close = sql.find('>', j);
                if (close == std::string::npos)
                    throw otl_exception("Invalid bind variable declaration",
                                        otl_error_invalid_bind_declaration, {}, sql);
                BindVariable v =
                    ParseDeclaration(sql.substr(i + 1, j - i - 1), sql.substr(j + 1, close - j - 1), sql);
                // ODBC numbers parameters from 1. A name that occurs twice gets two entries, since
                // each "?" is bound by position.
                v.desc.pos = static_cast<int>(vars.size()) + 1;
                vars.push_back(std::move(v));
                out.push_back('?');
                // Moves to the ">"; the loop's increment then steps past it.
                i = close;
                continue;
            }
        }
        out.push_back(c);
    }
    return out;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Detail
