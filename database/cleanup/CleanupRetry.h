#pragma once

#include "database/odbc/OtlTypes.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Cleanup
{

/// Attempts of a cleanup step that opens its own transaction.
inline constexpr int kCleanupAttempts = 6;

/// Runs attempt again at once, with no pause and no log line, when a database
/// error leaves it; the error of the sixth attempt is thrown as a copy. Any
/// other exception leaves at once. Returns what the successful attempt does.
template <class Attempt>
auto RetryCleanupStep(Attempt attempt)
{
    for (int tried = 1;; ++tried)
    {
        try
        {
            return attempt();
        }
        catch (const otl_exception& error)
        {
            if (tried == kCleanupAttempts)
                throw otl_exception(error);
        }
    }
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Cleanup
