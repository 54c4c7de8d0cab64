/*
 * Repeats a piece of database work after a retry request or a deadlock, with a wait between
 * attempts, and turns other OTL errors into the program's own exception types. The wait can be
 * replaced for the whole process; the replacement is shared by all threads under a mutex.
 */
#include "database/transactions/TransactionRetry.h"

#include <spdlog/spdlog.h>

#include <chrono>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "database/dialect/SqlHelpers.h"
#include "database/odbc/OtlTypes.h"
#include "database/odbc/TextConversion.h"
#include "database/transactions/DatabaseRetryException.h"
#include "infrastructure/logging/LoggersModuleState.h"
#include "kernel/module/DatabaseException.h"
#include "kernel/module/InterModuleException.h"
#include "kernel/module/SecurityException.h"

namespace Brix::Database::Common::DAL::OdbcOtl
{

namespace
{

std::mutex g_waitMutex;
std::function<void()> g_wait;

// A retry line goes to standard output and, once the logging system is up,
// to the trace log.
void ReportRetry(const char* line)
{
    // Printed first, so the line appears even when the logger fails; that failure is ignored
    // because reporting must not stop the retry.
    std::cout << line << std::endl;
    try
    {
        Brix::Common::TraceLog::LoggersModuleState::GetLoggerForScope(
            Brix::Common::TraceLog::LoggerScope::Database)
            ->info(line);
    }
    catch (const std::exception&)
    {
    }
}

}  // namespace

// An empty function brings back the one-second sleep.
void SetTransactionRetryWait(std::function<void()> wait)
{
    std::lock_guard lock(g_waitMutex);
    g_wait = std::move(wait);
}

void WaitBeforeTransactionRetry()
{
    std::function<void()> wait;
    {
        std::lock_guard lock(g_waitMutex);
        // Copied so that the wait runs without the lock, and threads can wait at the same time.
        wait = g_wait;
    }
    if (wait)
        wait();
    else
        std::this_thread::sleep_for(std::chrono::seconds(1));
}

// Always throws, and callers rely on that. The localized marker is looked for first, then the two
// known phrases, and anything else becomes a CDatabaseException.
void TranslateOtlException(const otl_exception& error)
{
    const std::u16string units = Utf8ToUtf16(error.msg);
    const std::string message =
        Utf16ToUtf8(units.data(), units.size()) + " (" + std::to_string(error.code) + ")";
    static const std::string kLocalized = "Localized error: 0x";
    if (const auto marker = message.find(kLocalized); marker != std::string::npos)
    {
        const std::size_t start = marker + kLocalized.size();
        const std::size_t end = message.find(',', start);
        // The digits run up to the next comma, or to the end of the message, and stoull stops at
        // the first character that is not hexadecimal. "Localized error: 0x1F, text" gives "1F"
        // and so code 31.
        const std::string digits =
            message.substr(start, end == std::string::npos ? std::string::npos : end - start);
        std::uint64_t code = 0;
        try
        {
            std::size_t used = 0;
            code = std::stoull(digits, &used, 16);
        }
        catch (const std::exception&)
        {
            code = 0;
        }
        // Zero stands for a missing or unreadable code, so such a message is raised as a plain
        // database error.
        if (code != 0)
            throw Brix::Common::Module::CLocalizedException(message, code);
        throw Brix::Common::Database::CDatabaseException(message);
    }
    if (message.find("User has no access") != std::string::npos)
        throw Brix::Common::Security::CSecurityException(message);
    if (message.find("Version conflict") != std::string::npos)
        throw Brix::Common::Database::CVersionConflictException(message);
    throw Brix::Common::Database::CDatabaseException(message);
}

// Does no roll back itself: each call of `attempt` has to begin and end its own transaction.
// Exceptions other than the two caught here leave at once without a retry.
void ExecuteWithTransactionRetry(DatabaseType type, const std::function<void()>& attempt)
{
    // The check for -1 allows kTransactionRetries repeats; with 2, the budget goes 1, 0, -1 and
    // the third failure is final.
    int budget = kTransactionRetries - 1;
    for (;;)
    {
        try
        {
            attempt();
            return;
        }
        catch (const CDatabaseRetryException&)
        {
            if (budget == -1)
                throw;
            WaitBeforeTransactionRetry();
            ReportRetry("Retrying transaction on request ...");
            --budget;
        }
        catch (const otl_exception& e)
        {
            // A code other than the deadlock one leaves through this throwing call, so the lines
            // below deal with deadlocks only.
            if (e.code != GetDeadlockedTransactionCode(TranslateDatabaseType(static_cast<int>(type))))
                TranslateOtlException(e);
            if (budget == -1)
                throw std::runtime_error(kDeadlockRetriesExceeded);
            WaitBeforeTransactionRetry();
            ReportRetry("Retrying deadlocked transaction ...");
            --budget;
        }
    }
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl
