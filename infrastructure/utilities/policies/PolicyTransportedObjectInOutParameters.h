/*
 * Gathers new and updated transport policies in ordered lists and enters the same shared objects
 * in two lookup tables, so a policy found by UUID or by targets hash can be edited in place and
 * the lists show the change. Policies must be added through the methods, because pushing to a list
 * directly bypasses the tables. InitializeForTargets makes sure that some policy fits the given
 * targets, after which GetSmallestPolicyForTarget can choose one to receive objects.
 */
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include <boost/container_hash/hash.hpp>
#include <boost/uuid/uuid_io.hpp>

#include "infrastructure/utilities/policies/PolicyTransportedObjectModifyHandle.h"
#include "infrastructure/utilities/policies/TransportPolicyInOut.h"
#include "infrastructure/utilities/policies/UuidText.h"

namespace Brix::Common::Policies
{

/// The plan of one change of transported objects that the policies module
/// hands to the policies store: the transport policies to create and to
/// update, indexed by UUID and by targets hash, and the objects that change
/// without moving. Used by one thread; entries are only appended.
template <typename TData>
class PolicyTransportedObjectInOutParameters
{
public:
    using Policy = TransportPolicyInOut<TData>;
    using NewPolicy = NewTransportPolicyInOut<TData>;
    using UpdatedPolicy = UpdatedTransportPolicyInOut<TData>;
    using UuidFunction = std::function<boost::uuids::uuid()>;

    // Copies the targets and their hash from the info and returns the very policy kept in the
    // plan, so the caller can go on adding objects to it. A UUID already taken by a new or an
    // updated policy makes it throw.
    std::shared_ptr<NewPolicy> AddNewTransportPolicy(const TargetsInfo& info, const boost::uuids::uuid& uuid)
    {
        auto policy = std::make_shared<NewPolicy>(uuid, info);
        newPolicies.push_back(policy);
        Index(policy,
              "PolicyTransportedObjectInOutParameters::AddNewTransportPolicy: Transport policy with given "
              "UUID already exists.");
        // Index throws on a repeated UUID, so only an accepted policy gets its product.
        policy->policyData.set_product("varn.local.products.standalone");
        return policy;
    }

    // Takes the hash from the record as stored and does not compute it again from targets.
    std::shared_ptr<UpdatedPolicy> AddUpdatedPolicy(const TransportPolicyRecord& record)
    {
        // 0 is the value of a record whose id was never filled. It is refused before the plan is
        // touched.
        if (record.policyId == 0)
            throw std::runtime_error(
                "PolicyTransportedObjectInOutParameters::AddUpdatedPolicy: Invalid policy");
        auto policy = std::make_shared<UpdatedPolicy>(ParseUuidText(record.identification.uuid().uuid()),
                                                      record.targetsHash);
        updatedPolicies.push_back(policy);
        Index(policy,
              "PolicyTransportedObjectInOutParameters::AddUpdatedPolicy: Transport policy with given UUID "
              "already exists.");
        policy->storedIdentification = record.identification;
        policy->policyData = record.policyData;
        policy->staticObjectData = record.staticObjectData;
        return policy;
    }

    /// Adds every record in order and empties the list.
    void AddUpdatedPolicies(std::vector<TransportPolicyRecord>& records)
    {
        updatedPolicies.reserve(updatedPolicies.size() + records.size());
        for (const auto& record : records)
            AddUpdatedPolicy(record);
        // Reached only if every record was accepted. After an exception the caller's list is still
        // complete, while the records before the failing one are already in the plan.
        records.clear();
    }

    /// Creates a new transport policy for the targets unless a record carries
    /// their hash, then adds the records.
    void InitializeForTargets(const TargetsInfo& info, std::vector<TransportPolicyRecord>& records,
                              const UuidFunction& makeUuid)
    {
        // Comparing hashes is enough to compare target sets, because the hash is taken over sorted
        // targets without repeats: B, A, A and A, B match. This must run before the records are
        // added, since that empties the list.
        const bool stored = std::any_of(records.begin(), records.end(),
                                        [&](const TransportPolicyRecord& record)
                                        { return record.targetsHash == info.targetsHash; });
        // The UUID function is called only when a policy is really created.
        if (!stored)
            AddNewTransportPolicy(info, makeUuid());
        AddUpdatedPolicies(records);
    }

    // Finds new and updated policies alike and throws instead of returning null.
    std::shared_ptr<Policy> GetTransportPolicy(const boost::uuids::uuid& uuid) const
    {
        const auto found = policiesByUuid.find(uuid);
        if (found == policiesByUuid.end())
            throw std::runtime_error(
                "PolicyTransportedObjectInOutParameters::GetTransportPolicy: No transport "
                "policy found for given UUID " +
                boost::uuids::to_string(uuid) + ".");
        return found->second;
    }
    // The handle's transport policy UUID must have been filled before; a nil one is looked up like
    // any other and normally ends in the exception.
    std::shared_ptr<Policy> GetTransportPolicy(const PolicyTransportedObjectModifyHandle& handle) const
    {
        return GetTransportPolicy(handle.transportPolicyUuid);
    }

    /// Of the policies with the info's hash the one with the least policy
    /// data (0 without data); empty when there is none.
    std::shared_ptr<Policy> FindSmallestPolicyForTarget(const TargetsInfo& info) const
    {
        // Null means that no candidate was seen yet, so the first match is taken whatever its
        // size. With sizes 40, 0 and 12 the choice moves from 40 to 0 and stays there. Among equal
        // sizes the first in the table's order wins, which callers should not rely on. Objects
        // queued in newObjects do not count towards the size.
        std::shared_ptr<Policy> smallest;
        size_t smallestSize = 0;
        const auto [begin, end] = policiesByTargetsHash.equal_range(info.targetsHash);
        for (auto it = begin; it != end; ++it)
        {
            const auto& data = it->second->policyData;
            const size_t size = data.has_data() ? data.data().size() : 0;
            if (!smallest || size < smallestSize)
            {
                smallest = it->second;
                smallestSize = size;
            }
        }
        return smallest;
    }

    // For callers that need a policy: the same search, but finding none is an error.
    std::shared_ptr<Policy> GetSmallestPolicyForTarget(const TargetsInfo& info) const
    {
        auto policy = FindSmallestPolicyForTarget(info);
        if (!policy)
            throw std::runtime_error(
                "PolicyTransportedObjectInOutParameters::GetSmallestPolicyForTarget: No "
                "transport policy found for given targets.");
        return policy;
    }

    void AddModifiedObject(const StaticObjectIdentification& object, const TData& data,
                           const ModifiedFields& flags)
    {
        // The values follow the member order of ModifiedObjectEntry. Its two identifications have
        // the same type, so swapping those members would still compile but fill the wrong one.
        modifiedObjects.push_back(ModifiedObjectEntry<TData>{data, flags, object, {}, 0});
    }

    // Both lists keep the order in which policies were added and share ownership with the tables
    // below.
    std::vector<std::shared_ptr<NewPolicy>> newPolicies;
    std::vector<std::shared_ptr<UpdatedPolicy>> updatedPolicies;
    std::unordered_map<boost::uuids::uuid, std::shared_ptr<Policy>, boost::hash<boost::uuids::uuid>>
        policiesByUuid;
    // A multimap, because several policies may have the same targets.
    std::unordered_multimap<TargetsHash, std::shared_ptr<Policy>, TargetsHashHasher> policiesByTargetsHash;
    std::vector<ModifiedObjectEntry<TData>> modifiedObjects;

private:
    // A policy refused here stays in its list but enters neither index.
    void Index(const std::shared_ptr<Policy>& policy, const char* duplicateText)
    {
        // Checked before either insertion: the map would silently ignore a repeated UUID while the
        // multimap would accept it, and the two tables would no longer agree.
        if (policiesByUuid.count(policy->uuid) != 0)
            throw std::runtime_error(duplicateText);
        policiesByUuid.emplace(policy->uuid, policy);
        // The hash is copied as the key, so changing a policy's targetsHash later does not move
        // its entry.
        policiesByTargetsHash.emplace(policy->GetTargetsHash(), policy);
    }
};

}  // namespace Brix::Common::Policies
