#pragma once

#include <functional>

#include "database/dialect/DatabaseType.h"

class otl_exception;

namespace Brix::Database::Common::DAL::OdbcOtl
{

/// How many repetitions a transaction gets after its first attempt.
inline constexpr int kTransactionRetries = 10;

/// Runs `attempt` (which opens its own transaction, works and commits) and
/// repeats it, one second later, after a deadlock or a
/// CDatabaseRetryException, at most ten more times. Other database errors
/// leave translated (TranslateOtlException); everything else unchanged.
void ExecuteWithTransactionRetry(DatabaseType type, const std::function<void()>& attempt);

/// Raises the server's exception for a database error: CLocalizedException,
/// CSecurityException, CVersionConflictException or CDatabaseException.
[[noreturn]] void TranslateOtlException(const otl_exception& error);

/// The wait before a repeated attempt (one second); replaceable for tests.
void SetTransactionRetryWait(std::function<void()> wait);
void WaitBeforeTransactionRetry();

/// The deadlock text a caller gets once the repetitions are used up.
inline constexpr const char* kDeadlockRetriesExceeded =
    "Transaction was aborted because deadlock was detected and retry count exceeded maximum. Please repeat "
    "your "
    "operation again.";

}  // namespace Brix::Database::Common::DAL::OdbcOtl
