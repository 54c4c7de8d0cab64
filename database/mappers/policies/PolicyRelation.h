#pragma once

#include <boost/uuid/uuid.hpp>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "database/mappers/DatabaseRecord.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// The policy relation of one target (a row of tbl_policies_relations, its
/// object type the relation type 81 to 85) with the target's ranked
/// assignments (rows of tbl_policies_associations). A removed relation keeps
/// its row and no assignments. Every store hands the policies that gained or
/// lost this target to the work's target-hash callback.
class CPolicyRelationBase : public CDatabaseRecord
{
public:
    /// One policy assigned to the target; priority 1 is the first.
    struct CAssociatedPolicy
    {
        std::int32_t policyId = 0;
        boost::uuids::uuid policyUuid{};
        std::int32_t priority = 0;
        boost::uuids::uuid assignmentUuid{};
    };
    using Assignments = std::vector<std::shared_ptr<CAssociatedPolicy>>;

    explicit CPolicyRelationBase(std::int32_t relationType);

    /// Target uuid and the assigned policies in list order.
    std::shared_ptr<const google::protobuf::Message> GetObjectData() const override;
    /// The relation of that uuid and of this record's type, with its
    /// assignments; false when there is none.
    bool LoadRow(CTransactionWork& work, const boost::uuids::uuid& uuid) override;
    /// Writes the row and replaces the assignment rows.
    void StoreRow(CTransactionWork& work) override;

    /// The policies whose set of targets a store of this relation changes,
    /// ascending: all loaded ones for a removed relation, otherwise those
    /// only in the loaded or only in the current list.
    std::vector<std::int32_t> CollectAffectedPolicyIds() const;

    std::int32_t relationType;
    std::int32_t parentId = 0;
    boost::uuids::uuid parentUuid{};
    Assignments assignments;
    /// Copies of the assignments as the last load read them.
    std::vector<CAssociatedPolicy> loadedAssignments;
};

class CPolicyRelationToStaticGroup : public CPolicyRelationBase
{
public:
    CPolicyRelationToStaticGroup() : CPolicyRelationBase(81) {}
};

class CPolicyRelationToDynamicGroup : public CPolicyRelationBase
{
public:
    CPolicyRelationToDynamicGroup() : CPolicyRelationBase(82) {}
};

class CPolicyRelationToComputer : public CPolicyRelationBase
{
public:
    CPolicyRelationToComputer() : CPolicyRelationBase(83) {}
};

class CPolicyRelationToStaffUser : public CPolicyRelationBase
{
public:
    CPolicyRelationToStaffUser() : CPolicyRelationBase(84) {}
};

class CPolicyRelationToStaffUserGroup : public CPolicyRelationBase
{
public:
    CPolicyRelationToStaffUserGroup() : CPolicyRelationBase(85) {}
};

/// The assignments of the relation's id, ascending by priority.
CPolicyRelationBase::Assignments LoadAssociations(CTransactionWork& work,
                                                  const CPolicyRelationBase& relation);
/// The uuid of the target's live relation; false when it has none.
bool GetRelationUuidByParent(CTransactionWork& work, const std::string& parentUuid,
                             boost::uuids::uuid& relation);
/// Relation uuid text → relation type of the live relations that hold the
/// policy.
void GetRelationsByPolicy(CTransactionWork& work, const std::string& policyUuid,
                          std::map<std::string, std::int32_t>& relations);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
