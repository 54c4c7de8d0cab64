// Long binary inputs of one-row statements, sent in pieces when the
// statement executes: a value needs no buffer of the connection's maximum
// long size, only its own bytes.
#include <algorithm>
#include <cstring>

#include "database/odbc/OtlStreamImpl.h"

using namespace Brix::Database::Common::DAL::OdbcOtl::Detail;

void otl_stream::Impl::BindAtExecution(BindVariable& v, std::size_t index)
{
    v.atExecution = true;
    v.desc.array_size = 1;
    v.ind.assign(1, SQL_NULL_DATA);
    // The value pointer is the variable's position, which the driver hands
    // back when it asks for the value.
    Check(SQLBindParameter(stmt, static_cast<SQLUSMALLINT>(v.desc.pos), SQL_PARAM_INPUT, v.ctype, v.sqltype,
                           v.colsize, v.digits, reinterpret_cast<SQLPOINTER>(index + 1), 0, v.ind.data()),
          "SQLBindParameter");
}

void otl_stream::Impl::StoreAtExecution(BindVariable& v, const void* data, long long length)
{
    if (length < 0 || length > v.desc.elem_size)
        throw otl_exception("Input otl_long_string is too large to fit into the buffer",
                            otl_error_long_string_too_large, {}, sql);
    const auto* bytes = static_cast<const unsigned char*>(data);
    v.longValue.assign(bytes, bytes + length);
    v.ind[0] = SQL_LEN_DATA_AT_EXEC(static_cast<SQLLEN>(length));
}

SQLRETURN otl_stream::Impl::SendAtExecution(SQLRETURN rc)
{
    while (rc == SQL_NEED_DATA)
    {
        SQLPOINTER token = nullptr;
        rc = SQLParamData(stmt, &token);
        if (rc != SQL_NEED_DATA)
            break;
        const auto index = reinterpret_cast<std::size_t>(token);
        if (index == 0 || index > in.size())
            throw otl_exception("The driver asked for an unknown long value", otl_error_unsupported_type, {},
                                sql);
        BindVariable& v = in[index - 1];
        // An empty value is one empty piece.
        static unsigned char empty = 0;
        unsigned char* bytes = v.longValue.empty() ? &empty : v.longValue.data();
        std::size_t sent = 0;
        do
        {
            const std::size_t piece = std::min(kLongValuePiece, v.longValue.size() - sent);
            Check(SQLPutData(stmt, bytes + sent, static_cast<SQLLEN>(piece)), "SQLPutData");
            sent += piece;
        } while (sent < v.longValue.size());
    }
    return rc;
}
