#pragma once

#include <string>

/// One ODBC connection: its own environment and connection handles, the
/// auto-commit setting and the maximum size of long values that statements
/// opened on it size their long buffers from. Used by one thread at a time.
class otl_connect
{
public:
    otl_connect() = default;
    otl_connect(const otl_connect&) = delete;
    otl_connect& operator=(const otl_connect&) = delete;
    /// Rolls back what is still open and logs off; raises nothing.
    ~otl_connect();

    /// Logs on with an ODBC driver connection string (passed unchanged to
    /// the driver manager, no prompting). Raises otl_exception with the
    /// driver's diagnostic (the password masked) on failure, and "otl_connect
    /// is already connected" when called on a connected object.
    void rlogon(const char* connectString, int autoCommit = 0);
    /// Disconnects and frees the handles; nothing when not connected.
    void logoff();

    void commit();
    void rollback();
    void auto_commit_on();
    void auto_commit_off();
    /// Sets SQL_ATTR_TXN_ISOLATION to the given ODBC value.
    void set_transaction_isolation_level(long odbcLevel);

    void set_max_long_size(int size) { m_maxLongSize = size; }
    int get_max_long_size() const { return m_maxLongSize; }

    /// Executes a statement without bind variables and without reading
    /// rows; answers the number of rows it affected (or -1 when unknown).
    long direct_exec(const char* sql, int exceptionEnabled = 1);

    /// Records a statement about to run on this connection (direct_exec and
    /// the streams call it): from then on work is pending until the next
    /// successful commit or roll-back, and a statement that is not a plain
    /// data statement (SELECT, INSERT, UPDATE, DELETE, REPLACE, WITH) counts
    /// as one that may have changed the session's settings.
    void note_statement(const char* sql);
    /// Whether a statement ran since the last successful commit or roll-back.
    bool has_pending_work() const { return m_pendingWork; }
    /// Whether, since log-on or the last mark_session_reset, a statement or a
    /// change of auto-commit or isolation through this object may have
    /// changed the session's settings.
    bool session_changed() const { return m_sessionChanged; }
    /// The caller has ended the transaction and put the session's settings
    /// back: nothing is pending and nothing has changed.
    void mark_session_reset()
    {
        m_pendingWork = false;
        m_sessionChanged = false;
    }

    /// The native handles (SQLHENV, SQLHDBC), for calls the layer does not wrap.
    void* get_henv() const { return m_env; }
    void* get_hdbc() const { return m_dbc; }
    /// The connection string's password, so that errors can mask it.
    const std::string& get_secret() const { return m_secret; }

    /// Whether the connection string asked the driver not to copy whole
    /// results to the client (see AsksForUncachedResults). The driver then
    /// streams every forward-only result, so statements that do not ask for
    /// a streamed result are given a static cursor, which keeps the client
    /// copy and leaves the connection free for other statements.
    bool uncached_results() const { return m_uncachedResults; }
    /// Gives a statement handle of this connection the cursor type that
    /// keeps its result cached on the client, or the forward-only cursor
    /// that reads a streamed one; nothing on a connection whose results are
    /// cached anyway.
    void set_result_cursor(void* stmt, bool streamed) const;

    int connected = 0;

private:
    void FreeHandles() noexcept;

    void* m_env = nullptr;
    void* m_dbc = nullptr;
    int m_maxLongSize = 32760;
    bool m_autoCommit = false;
    bool m_pendingWork = false;
    bool m_sessionChanged = false;
    bool m_uncachedResults = false;
    std::string m_secret;
};

/// Executes a statement directly on a connection, as otl_connect::direct_exec.
struct otl_cursor
{
    static long direct_exec(otl_connect& connect, const char* sql, int exceptionEnabled = 1)
    {
        return connect.direct_exec(sql, exceptionEnabled);
    }
};

inline otl_connect& operator<<(otl_connect& connect, const char* sql)
{
    connect.direct_exec(sql);
    return connect;
}
