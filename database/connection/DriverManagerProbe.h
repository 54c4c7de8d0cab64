#pragma once

#include <string>

namespace Brix::Database::Common::DAL::OdbcOtl
{

/// Checks, once at start-up, that the ODBC driver manager returns row
/// counts as full 64-bit values and allows calls from several threads.
/// Holds its own environment, connection and statement handles and frees
/// those it allocated when dropped.
class DriverManagerProbe
{
public:
    explicit DriverManagerProbe(std::string connectionString);
    ~DriverManagerProbe();
    DriverManagerProbe(const DriverManagerProbe&) = delete;
    DriverManagerProbe& operator=(const DriverManagerProbe&) = delete;

    /// Connects and reads a row count into a marked 64-bit field: false
    /// when only its lower 32 bits were written. Raises std::runtime_error
    /// "slencheck: ..." when an ODBC call fails.
    bool IsDependable();
    /// Asks the driver manager for its threading level (information type
    /// 1028): true when the call fails or the level is below 2.
    bool SupportsMultithreading();

private:
    [[noreturn]] void Fail(const char* call, short handleType, void* handle);

    std::string m_connectionString;
    void* m_env = nullptr;
    void* m_dbc = nullptr;
    void* m_stmt = nullptr;
    bool m_connected = false;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl
