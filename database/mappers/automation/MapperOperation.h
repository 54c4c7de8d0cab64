#pragma once

#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "database/dialect/DatabaseType.h"
#include "database/transactions/TransactionRetry.h"
#include "database/transactions/TransactionWork.h"

namespace Brix::Common::Module
{
class IAuditLog;
}

namespace Brix::Database::Common
{
class IConnectionPool;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

class CStaticObjectChangesMapper;

/// What an automation mapper hands each transaction work it opens.
struct MapperConnection
{
    DatabaseType databaseType;
    std::shared_ptr<Brix::Database::Common::IConnectionPool> pool;
    CStaticObjectChangesMapper* changesMapper = nullptr;
};

/// Runs `body` in a new work named `name`, owned by `audit` (or none), and
/// commits it; a deadlock or a CDatabaseRetryException, in the body or in
/// the commit, starts a new attempt with a new work, at most ten times.
/// Other database errors leave translated, everything else unchanged. The
/// result is that of the committing attempt: a failed attempt's result and
/// its changes are gone with its work.
template <typename Body>
auto RunMapperOperation(const MapperConnection& mapper, const std::string& name,
                        Brix::Common::Module::IAuditLog* audit, Body&& body)
    -> std::invoke_result_t<Body&, CTransactionWork&>
{
    using Result = std::invoke_result_t<Body&, CTransactionWork&>;
    auto attempt = [&](auto&& keep)
    {
        ExecuteWithTransactionRetry(mapper.databaseType,
                                    [&]
                                    {
                                        CTransactionWork work(mapper.databaseType, mapper.pool, name,
                                                              mapper.changesMapper, audit);
                                        keep(work);
                                        work.Commit();
                                    });
    };
    if constexpr (std::is_void_v<Result>)
    {
        attempt([&](CTransactionWork& work) { body(work); });
    }
    else
    {
        std::optional<Result> result;
        attempt(
            [&](CTransactionWork& work)
            {
                result.reset();
                result.emplace(body(work));
            });
        return std::move(*result);
    }
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
