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

    /// The native handles (SQLHENV, SQLHDBC), for calls the layer does not wrap.
    void* get_henv() const { return m_env; }
    void* get_hdbc() const { return m_dbc; }
    /// The connection string's password, so that errors can mask it.
    const std::string& get_secret() const { return m_secret; }

    int connected = 0;

private:
    void FreeHandles() noexcept;

    void* m_env = nullptr;
    void* m_dbc = nullptr;
    int m_maxLongSize = 32760;
    bool m_autoCommit = false;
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
