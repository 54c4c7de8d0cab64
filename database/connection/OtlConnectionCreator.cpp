/*
 * Turns the prototype into live connections: CreateConnection asks it for a fresh resource and
 * calls Connect on that one resource until a log-on succeeds or a limit is reached.
 * SetConnectionPrototype has to run first, otherwise creation raises. CheckDriverManager needs
 * only the connection string and works without a prototype.
 */
#include "database/connection/OtlConnectionCreator.h"

#include <chrono>
#include <stdexcept>

#include "database/connection/OtlConnectionResource.h"
#include "database/odbc/OtlTypes.h"
#include "database/odbc/SlenCheck.h"
#include "database/odbc/TextConversion.h"

namespace Brix::Database::Common::DAL::OdbcOtl
{

COtlConnectionCreator::COtlConnectionCreator(std::string connectionString, std::int32_t maxConnectAttempts,
                                             std::int32_t maxConnectSeconds)
    : m_connectionString(std::move(connectionString)),
      m_maxConnectAttempts(maxConnectAttempts),
      m_maxConnectSeconds(maxConnectSeconds)
{
}

void COtlConnectionCreator::SetConnectionPrototype(std::shared_ptr<CConnectionResource> prototype)
{
    m_prototype = std::move(prototype);
}

std::shared_ptr<CConnectionResource> COtlConnectionCreator::CreateConnection()
{
    if (!m_prototype)
        throw std::runtime_error("Cannot create connection. Connection prototype is NULL");
    std::shared_ptr<CConnectionResource> resource = m_prototype->CreateNew();
    // The raw pointer is only a view of the clone; resource stays the owner and is what the caller
    // receives.
    auto* odbc = dynamic_cast<COtlConnectionResource*>(resource.get());
    if (odbc == nullptr)
        throw std::runtime_error("The connection prototype is not of type COtlConnectionResource");

    using Seconds = std::chrono::time_point<std::chrono::system_clock, std::chrono::seconds>;
    const Seconds start =
        std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now());
    std::int32_t attempts = 0;
    for (;;)
    {
        // Taken before the attempt, so the time an attempt takes counts only from the next turn
        // on. With a limit of 120, a try that starts at second 119 and fails at second 150 is
        // followed by one more if attempts remain.
        const auto elapsed =
            (std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now()) - start)
                .count();
        try
        {
            odbc->Connect(m_connectionString);
            return resource;
        }
        catch (const otl_exception& e)
        {
            ++attempts;
            // With limits of 3 and 120 the third failure raises, or an earlier one whose attempt
            // began at least 120 seconds after the start. The test follows the failure, so even a
            // limit of 0 allows one attempt. Exceptions of other types are not retried.
            if (attempts >= m_maxConnectAttempts || elapsed >= m_maxConnectSeconds)
            {
                // The driver's text is masked already; drop what is not UTF-8.
                const std::u16string units = Utf8ToUtf16(e.msg);
                throw std::runtime_error(Utf16ToUtf8(units.data(), units.size()) + " (" +
                                         std::to_string(e.code) + ")");
            }
        }
    }
}

void COtlConnectionCreator::CheckDriverManager()
{
    CSlenCheck probe(m_connectionString);
    if (!probe.CheckSqlLenSize())
        throw std::runtime_error("The underlying unixodbc implementation is not dependable.");
    if (!probe.CheckMultithreading())
        throw std::runtime_error(
            "The underlying unixodbc implementation has not support for multithreading.");
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl
