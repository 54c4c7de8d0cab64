#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Brix::Database::Common::DAL::OdbcOtl
{

/// Checks, before the server uses a connection string, that the ODBC driver
/// fills the whole 64-bit SQLLEN and that the driver manager allows
/// concurrent use. Opens a connection of its own and frees every handle it
/// allocated when dropped. Owned by its caller for one check.
class CSlenCheck
{
public:
    explicit CSlenCheck(std::string connectionString);
    ~CSlenCheck();
    CSlenCheck(const CSlenCheck&) = delete;
    CSlenCheck& operator=(const CSlenCheck&) = delete;

    /// Connects, lists the catalogs and reads their row count into a marked
    /// 8-byte field: false when the driver wrote at most its low half.
    /// Throws std::runtime_error "slencheck: ..." with the driver's
    /// diagnostics when an ODBC call fails; the password never appears.
    bool CheckSqlLenSize();
    /// The driver manager's threading level (information type 1028) on the
    /// connection of CheckSqlLenSize: true when the call fails or the level
    /// is 0 or 1.
    bool CheckMultithreading();

    /// One diagnostic record of the driver.
    struct DiagnosticRecord
    {
        std::string state;
        std::int32_t nativeError;
        std::string message;
    };
    /// "slencheck: error from driver calling <function>" and a line
    /// "\n    STATE:[native]:message" per record.
    static std::string FormatDriverError(const std::string& function,
                                         const std::vector<DiagnosticRecord>& records);
    /// The answer of CheckSqlLenSize from the field's bytes in memory order
    /// (filled with DE AD BE EF DE AD BE EF before the call).
    static bool SqlLenAnswer(const unsigned char (&bytes)[8]);
    /// The answer of CheckMultithreading from SQLGetInfo's result and level.
    static bool MultithreadingAnswer(short result, std::uint16_t level);

private:
    [[noreturn]] void ThrowDriverError(const char* function);

    void* environmentHandle = nullptr;
    void* connectionHandle = nullptr;
    void* statementHandle = nullptr;
    std::string connectionString;
    bool connected = false;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl
