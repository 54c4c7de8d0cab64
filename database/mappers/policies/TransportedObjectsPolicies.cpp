/*
 * Finds for each transported object the policy that carries it, lists those policies once each,
 * and on request gives every handle the targets of its policy, split into usable and unusable
 * ones. The outer read opens the transaction and leaves the work to its NoTransaction counterpart,
 * which runs the lookup statement, loads the policies and then calls the targets step. That last
 * step finds its data by transportPolicyUuid, so it can only run once the handles carry their
 * policy and the policies list is complete.
 */
#include <boost/container_hash/hash.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "database/connection/OtlNocommitLobStream.h"
#include "database/mappers/RecordRows.h"
#include "database/mappers/UserSecurity.h"
#include "database/mappers/policies/PolicyTransportedObjectMapperBase.h"
#include "database/mappers/policies/TransportPolicyStatements.h"
#include "database/transactions/TransactionWork.h"
#include "infrastructure/utilities/policies/UuidText.h"

// The transport policies that carry a list of transported objects, read in
// one statement over the objects' table, and the targets of each policy
// split by the reading user's use right.

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

using Brix::Common::Policies::ParseUuidText;
using Uuid = boost::uuids::uuid;
template <typename T>
using UuidMap = std::unordered_map<Uuid, T, boost::hash<Uuid>>;

}  // namespace

void PolicyTransportedObjectMapperBase::ReadTransportedObjectsTransportPolicies(
    std::vector<ModifyHandle>& handles, const TransportPoliciesReadOptions& options,
    std::vector<TransportPolicyEntry>& policies)
{
    RunInTransaction(EnvelopeWorkName("ReadTransportedObjectsTransportPolicies"),
                     [&](CTransactionWork& work)
                     {
                         ReadTransportedObjectsTransportPoliciesNoTransaction(work, handles, options,
                                                                              policies);
                         work.Commit();
                     });
}

void PolicyTransportedObjectMapperBase::ReadTransportedObjectsTransportPoliciesNoTransaction(
    CTransactionWork& work, std::vector<ModifyHandle>& handles, const TransportPoliciesReadOptions& options,
    std::vector<TransportPolicyEntry>& policies)
{
    // The map points into the caller's vector, so handles must not grow or shrink while it is in
    // use.
    UuidMap<ModifyHandle*> handlesByObject;
    for (auto& handle : handles)
    {
        // A value left from an earlier read must not pass for a result when the statement returns
        // no row for this object.
        handle.transportPolicyUuid = Uuid{};
        const Uuid object = ParseUuidText(handle.objectIdentification.uuid().uuid());
        // Only one handle could receive the row of an object, so a second handle for it is
        // refused. The parsed uuids are compared, not their texts.
        if (!handlesByObject.emplace(object, &handle).second)
            throw std::runtime_error(
                "PolicyTransportedObjectMapperBase::ReadTransportedObjectsTransportPoliciesNoTransaction: "
                "Duplicate transported object uuid in input list.");
    }
    // Cleared before the early return, so an empty input gives an empty list and not the caller's
    // old entries.
    policies.clear();
    // No statement can ask for nothing (an empty IN list is no SQL).
    if (handlesByObject.empty())
        return;

    {
        const std::string sql = TransportedObjectsPoliciesStatement(
            work.GetDatabaseType(), m_description.tableName, m_description.objectUuidColumn,
            m_description.policyUuidColumn, handlesByObject.size());
        // The enclosing block ends the stream's life before the policies are read through the same
        // work.
        COtlNocommitLobStream stream(1, sql.c_str(), work.GetConnection(), false, 16);
        // The map's order is unspecified, which does no harm: each row brings its object uuid
        // along and is matched by it, not by position.
        for (const auto& entry : handlesByObject)
            stream << entry.first;
        while (!stream.eof())
        {
            const Uuid object = ReadUuid(stream);
            const Uuid policy = ReadUuid(stream);
            const auto found = handlesByObject.find(object);
            if (found == handlesByObject.end())
                throw std::runtime_error(
                    "PolicyTransportedObjectMapperBase::ReadTransportedObjectsTransportPoliciesNoTransaction:"
                    " "
                    "Loaded transported object uuid not found in input list.");
            found->second->transportPolicyUuid = policy;
        }
    }

    // Each carrier once, in the order of the first handle it carries; an
    // object without a row keeps the nil uuid, whose load then fails.
    std::vector<Uuid> carriers;
    // Handles carried by P, Q and P again give the carriers P, Q, because the second insert of P
    // reports that it is already there.
    std::unordered_set<Uuid, boost::hash<Uuid>> seen;
    for (const auto& handle : handles)
        if (seen.insert(handle.transportPolicyUuid).second)
            carriers.push_back(handle.transportPolicyUuid);
    policies.reserve(carriers.size());
    for (const auto& carrier : carriers)
        ReadTransportPolicyNoTransaction(work, carrier, policies.emplace_back());

    if (options.readTargetsInfo)
        ReadTransportedObjectsTargetsInfoNoTransaction(work, handles, options.user, policies);
}

void PolicyTransportedObjectMapperBase::ReadTransportedObjectsTargetsInfoNoTransaction(
    CTransactionWork& work, std::vector<ModifyHandle>& handles, const boost::uuids::uuid& user,
    const std::vector<TransportPolicyEntry>& policies)
{
    const std::string userText = boost::uuids::to_string(user);
    // Handles of the same policy share one read-only TargetsInfo instead of each holding a copy.
    UuidMap<std::shared_ptr<const ModifyHandle::TargetsInfo>> infoByPolicy;
    for (const auto& entry : policies)
    {
        auto info = std::make_shared<ModifyHandle::TargetsInfo>();
        for (const auto& target : ReadPolicyTargetUuidsNoTransaction(work, entry.policyId))
        {
            // The right is asked for as a yes or no answer, so a target the user may not use is
            // sorted into the other list and does not end the read.
            const bool usable = m_userSecurity->IsUserAuthorized(userText, boost::uuids::to_string(target),
                                                                 false, true, false);
            (usable ? info->UsableTargets : info->UnusableTargets).push_back(target);
        }
        // A policy listed twice keeps the targets read first.
        infoByPolicy.emplace(ParseUuidText(entry.identification.uuid().uuid()), std::move(info));
    }
    for (auto& handle : handles)
    {
        const auto found = infoByPolicy.find(handle.transportPolicyUuid);
        if (found == infoByPolicy.end())
            throw std::runtime_error(
                "PolicyTransportedObjectMapperBase::ReadTransportedObjectsTargetsInfoNoTransaction: Loaded "
                "transported object uuid not found in input list.");
        handle.SetTargetsInfo(found->second);
    }
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
