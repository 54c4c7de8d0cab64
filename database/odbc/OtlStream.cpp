/*
 * Implements the public stream calls on top of Impl, which owns the statement handle and the row
 * buffers and exists only while the stream is open. Opening prepares the statement and runs it at
 * once if it has no input variables; otherwise the writes trigger execution. Closing sends the
 * in/out rows still buffered and then frees the handle. The LOB and result modes live in the
 * stream itself and are copied into Impl at open, so they have to be set before it.
 */
#include "database/odbc/OtlStream.h"

#include <cstring>
#include <exception>

#include "database/odbc/OtlStreamImpl.h"

using Brix::Database::Common::DAL::OdbcOtl::Detail::Kind;

otl_stream::otl_stream() = default;

otl_stream::otl_stream(int bufferSize, const char* sql, otl_connect& connect, const char* refCursor,
                       const char* label)
{
    open(bufferSize, sql, connect, refCursor, label);
}

// May throw, because close can execute buffered rows and that execution can fail.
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

void otl_stream::open(int bufferSize, const char* sql, otl_connect& connect, const char* refCursor,
                      const char*)
{
    // Reopening closes the previous statement first, which can send its buffered rows and raise
    // their error before the new one is touched.
    if (m_impl)
        close();
    if (bufferSize <= 0)
        throw otl_exception("Invalid stream buffer size (<=0)", otl_error_invalid_buffer_size, {},
                            sql ? sql : "");
    if (connect.connected == 0)
        throw otl_exception("otl_connect is not connected", otl_error_not_connected, {}, sql ? sql : "");
    // Kept local until the statement is prepared and perhaps executed, so a failed open leaves the
    // stream not open.
    auto impl = std::make_unique<Impl>();
    impl->connect = &connect;
    impl->sql = sql != nullptr ? sql : "";
    impl->bufferSize = bufferSize;
    impl->lobMode = m_lobMode;
    impl->streamed = m_resultMode == otl_result_mode::streamed;
    try
    {
        const bool implicitSelect = refCursor != nullptr && std::strcmp(refCursor, otl_implicit_select) == 0;
        impl->Prepare(m_lobMode || implicitSelect);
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
    // Taken out of the stream first: if the flush below throws, the stream already counts as
    // closed and a second close does nothing.
    std::unique_ptr<Impl> impl = std::move(m_impl);
    struct Releaser
    {
        Impl& i;
        ~Releaser() { i.Release(); }
    } releaser{*impl};
    // Throws when the last row is only partly written; the releaser frees the handle on that path
    // as well.
    if (impl->kind == Kind::InOut)
        impl->FlushRows();
}

bool otl_stream::good() const
{
    return m_impl != nullptr;
}

int otl_stream::eof()
{
    if (!m_impl)
        return 1;
    // May fetch the next block of rows, but does not move past the current value.
    return m_impl->EnsureRow() ? 0 : 1;
}

void otl_stream::flush()
{
    if (m_impl && m_impl->kind == Kind::InOut)
        m_impl->FlushRows();
}

void otl_stream::rewind()
{
    if (!m_impl)
        throw otl_exception("The stream is not open", otl_error_stream_not_open);
    if (m_impl->connect->connected == 0)
        throw otl_exception("otl_connect is not connected", otl_error_not_connected, {}, m_impl->sql);
    // Forgets a half-written row as well as full rows not yet sent, so the next write starts at
    // the first variable.
    m_impl->inIndex = 0;
    m_impl->inRow = 0;
    if (m_impl->in.empty())
        m_impl->Execute(1);
}

void otl_stream::close_cursor()
{
    if (m_impl)
        m_impl->CloseCursor();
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

void* otl_stream::get_stmt_handle() const
{
    return m_impl ? m_impl->stmt : nullptr;
}

int otl_stream::get_stream_buffer_size() const
{
    return m_impl ? m_impl->bufferSize : 0;
}

otl_var_desc* otl_stream::describe_in_vars(int& count)
{
    if (!m_impl)
    {
        count = 0;
        return nullptr;
    }
    return m_impl->Descriptions(m_impl->in, m_impl->inDescriptions, count);
}

otl_var_desc* otl_stream::describe_out_vars(int& count)
{
    if (!m_impl)
    {
        count = 0;
        return nullptr;
    }
    return m_impl->Descriptions(m_impl->out, m_impl->outDescriptions, count);
}

otl_var_desc* otl_stream::describe_next_in_var()
{
    if (!m_impl || m_impl->in.empty())
        return nullptr;
    // The index is in range because AdvanceIn wraps it to 0 after the last variable.
    return &m_impl->in[static_cast<std::size_t>(m_impl->inIndex)].desc;
}

otl_var_desc* otl_stream::describe_next_out_var()
{
    if (!m_impl || m_impl->out.empty())
        return nullptr;
    return &m_impl->out[m_impl->outIndex].desc;
}
