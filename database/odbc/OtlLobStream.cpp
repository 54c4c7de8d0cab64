/*
 * Hands one long column of the current row to the caller piece by piece, with one SQLGetData call
 * per extraction into the caller's buffer. The first piece fixes the total length, and a NULL or a
 * piece that arrives whole ends the value. Extractions after that only set the buffer's length to
 * 0.
 */
#include <algorithm>

#include "database/odbc/OtlStreamImpl.h"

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
        // The indicator tells what was left before this call, so only the first one is the total:
        // 25 bytes read by tens give 25, 15, 5.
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
