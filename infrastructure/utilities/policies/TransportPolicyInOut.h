#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "DataDefinition/Policy/policydata_proto.pb.h"
#include "DataDefinition/StaticObject/staticobjectdata_proto.pb.h"
#include "DataDefinition/StaticObject/staticobjectidentification_proto.pb.h"
#include "infrastructure/utilities/policies/TargetsInfo.h"

namespace Brix::Common::Policies
{

using DataDefinition::Policy::PolicyData;
using DataDefinition::StaticObject::StaticObjectData;
using DataDefinition::StaticObject::StaticObjectIdentification;

/// The three texts of a transported exclusion, which the store writes.
struct PolicyTransportedExclusionData
{
    std::string criteria;
    std::string description;
    std::string exclusionData;  ///< bytes kept in a text
};

/// Which texts of the transported data a modification changes, in the order
/// of the data's texts.
struct ModifiedFields
{
    bool criteria = false;
    bool description = false;
    bool exclusionData = false;
};

/// An object to add to a transport policy; the store fills identification
/// and id.
template <typename TData>
struct NewObjectEntry
{
    TData data;
    boost::uuids::uuid uuid{};
    StaticObjectIdentification identification;
    std::int32_t id = 0;
};

/// An object to change; the store fills the second identification and id.
template <typename TData>
struct ModifiedObjectEntry
{
    TData data;
    ModifiedFields flags;
    StaticObjectIdentification identification;
    StaticObjectIdentification secondIdentification;
    std::int32_t id = 0;
};

/// One transport policy taking part in a change, with the objects that go
/// into it or change in it.
template <typename TData>
class TransportPolicyInOut
{
public:
    explicit TransportPolicyInOut(const boost::uuids::uuid& policyUuid) : uuid(policyUuid) {}
    virtual ~TransportPolicyInOut() = default;

    virtual const TargetsHash& GetTargetsHash() const = 0;
    virtual void DeleteObject(const StaticObjectIdentification& object) = 0;

    void AddNewObject(const boost::uuids::uuid& objectUuid, const TData& data)
    {
        newObjects.push_back(NewObjectEntry<TData>{data, objectUuid, {}, 0});
    }
    void AddModifiedObject(const StaticObjectIdentification& object, const TData& data,
                           const ModifiedFields& flags)
    {
        modifiedObjects.push_back(ModifiedObjectEntry<TData>{data, flags, object, {}, 0});
    }

    boost::uuids::uuid uuid;
    StaticObjectData staticObjectData;
    PolicyData policyData;
    StaticObjectIdentification identification;
    std::int32_t policyId = 0;
    std::vector<NewObjectEntry<TData>> newObjects;
    std::vector<ModifiedObjectEntry<TData>> modifiedObjects;
};

/// A transport policy that this change creates.
template <typename TData>
class NewTransportPolicyInOut : public TransportPolicyInOut<TData>
{
public:
    NewTransportPolicyInOut(const boost::uuids::uuid& policyUuid, const TargetsInfo& info)
        : TransportPolicyInOut<TData>(policyUuid), targetsHash(info.targetsHash), targets(info.targets)
    {
    }

    const TargetsHash& GetTargetsHash() const override { return targetsHash; }
    void DeleteObject(const StaticObjectIdentification&) override
    {
        throw std::runtime_error(
            "PolicyTransportedObjectInOutParameters::TransportPolicyInOut::DeleteObject: "
            "Deletion of object from new transport policy is not supported.");
    }

    TargetsHash targetsHash;
    UuidList targets;
};

/// A stored transport policy that this change updates.
template <typename TData>
class UpdatedTransportPolicyInOut : public TransportPolicyInOut<TData>
{
public:
    UpdatedTransportPolicyInOut(const boost::uuids::uuid& policyUuid, const TargetsHash& hash)
        : TransportPolicyInOut<TData>(policyUuid), targetsHash(hash)
    {
    }

    const TargetsHash& GetTargetsHash() const override { return targetsHash; }
    void DeleteObject(const StaticObjectIdentification& object) override
    {
        objectsToDelete.push_back(object);
    }

    TargetsHash targetsHash;
    StaticObjectIdentification storedIdentification;
    std::vector<StaticObjectIdentification> objectsToDelete;
};

/// The store's description of a stored transport policy.
struct TransportPolicyRecord
{
    TargetsHash targetsHash{};
    StaticObjectIdentification identification;
    std::int32_t policyId = 0;
    StaticObjectData staticObjectData;
    PolicyData policyData;
};

}  // namespace Brix::Common::Policies
