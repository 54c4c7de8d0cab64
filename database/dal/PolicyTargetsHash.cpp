/*
 * Recomputes the target hashes of the policies marked during a work and writes them just before
 * the commit. Callers obtain the work's callback through GetPolicyUpdateTargetsHashCallback and
 * add policy ids to it; BeforeCommit then makes two passes, first reading and hashing the targets
 * of all marked policies, then updating their rows. ReadStoredTargetsHash reads one stored value
 * back and takes no account of marks still pending.
 */
#include "database/dal/PolicyTargetsHash.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "database/connection/OtlNocommitLobStream.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{
namespace
{

constexpr int kMaxLongSize = 32768;

struct PolicyHash
{
    std::optional<Brix::Common::Policies::TargetsHash> hash;
    std::int32_t policyId;
};

const char* TargetsSelect(DatabaseType type)
{
    return type == DatabaseType::MSSQL
               ? "SELECT parent_uuid FROM dbo.vw_policies_associations_relations WHERE policy_id = :p1<int>"
               : "SELECT parent_uuid FROM vw_policies_associations_relations WHERE policy_id = :p1<int>";
}

const char* HashUpdate(DatabaseType type)
{
    return type == DatabaseType::MSSQL
               ? "UPDATE dbo.tbl_policies SET target_hash = :p1<raw[32]> WHERE policy_id = :p2<int>"
               : "UPDATE tbl_policies SET target_hash = :p1<raw[32]> WHERE policy_id = :p2<int>";
}

}  // namespace

void PolicyUpdateTargetsHashTransactionCallback::BeforeCommit(CTransactionWork& work)
{
    if (m_policyIds.empty())
        return;
    std::vector<PolicyHash> results;
    results.reserve(m_policyIds.size());
    {
        // One stream serves all policies: binding the next id runs the SELECT again. The enclosing
        // scope closes it before the update stream opens on the same connection.
        COtlNocommitLobStream select(1, TargetsSelect(work.GetDatabaseType()), work.GetConnection(), false,
                                     kMaxLongSize);
        Brix::Common::Policies::UuidList targets;
        targets.reserve(16);
        for (const std::int32_t policyId : m_policyIds)
        {
            select << policyId;
            while (!select.eof())
            {
                boost::uuids::uuid target{};
                select >> target;
                targets.push_back(target);
            }
            if (targets.empty())
                results.push_back({std::nullopt, policyId});
            else
                results.push_back({Brix::Common::Policies::ComputeTargetsHash(targets), policyId});
            // The list is reused, so without this a policy would also be hashed with the targets
            // of the policies before it.
            targets.clear();
        }
    }
    COtlNocommitLobStream update(1, HashUpdate(work.GetDatabaseType()), work.GetConnection(), false,
                                 kMaxLongSize);
    for (const PolicyHash& result : results)
    {
        // The hash must be streamed first, as :p1, and the id second, as :p2; with a buffer of one
        // row, the id completes the row and runs the UPDATE.
        if (result.hash)
            update << std::vector<std::uint8_t>(result.hash->begin(), result.hash->end());
        else
            update << otl_null();
        update << result.policyId;
    }
}

std::shared_ptr<PolicyUpdateTargetsHashTransactionCallback> GetPolicyUpdateTargetsHashCallback(
    CTransactionWork& work)
{
    using Callback = PolicyUpdateTargetsHashTransactionCallback;
    // All callers in one work share one callback, so their ids gather in one set and a policy
    // marked repeatedly is hashed once per commit.
    if (auto callback = work.GetTransactionCallback<Callback>(Callback::kName))
        return callback;
    auto callback = std::make_shared<Callback>();
    work.AddTransactionCallback(callback, Callback::kName);
    return callback;
}

Brix::Common::Policies::TargetsHash ReadStoredTargetsHash(CTransactionWork& work, std::int32_t policyId)
{
    Brix::Common::Policies::TargetsHash hash{};
    COtlNocommitLobStream select(
        1, "SELECT target_hash FROM tbl_policies WHERE policy_id = :id<int> AND removed=0",
        work.GetConnection(), false, kMaxLongSize);
    select << policyId;
    if (select.eof())
        throw std::runtime_error("CPolicyRecord::GetTargetsHash: Policy not found.");
    std::vector<std::uint8_t> stored;
    select >> stored;
    // The smaller size bounds the copy: a stored value of 20 bytes leaves the last 12 at their
    // initial zero, and a longer one is cut at 32.
    std::copy_n(stored.begin(), std::min(stored.size(), hash.size()), hash.begin());
    return hash;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
