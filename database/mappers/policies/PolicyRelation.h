#pragma once

#include <boost/uuid/uuid.hpp>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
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

    // --- Many relations at once ---------------------------------------------
    /// Relation objects by the lower-case text of their uuid.
    using RelationsByUuid = std::unordered_map<std::string, std::shared_ptr<CPolicyRelationBase>>;
    /// The live relation of each target, as lower-case uuid texts: target to
    /// relation, in one read over a temporary table.
    static std::unordered_map<std::string, std::string> GetByParents(CTransactionWork& work,
                                                                     const std::vector<std::string>& parents);
    /// Fills every relation that has a row of its own relation type (removed
    /// or not) as a single load does: row fields, assignments by ascending
    /// priority, their copies as the loaded assignments, guard and version.
    /// A relation without such a row keeps its nil uuid and id -1. Three
    /// reads over temporary tables and one guard read, whatever the count.
    static void LoadAll(CTransactionWork& work, RelationsByUuid& relations);
    /// Writes many relations as StoreRow writes one, ten rows per round trip:
    /// all relation rows, then the clearing of their assignment rows, then
    /// the assignment rows of the relations that are not removed. Hands the
    /// affected policies of every relation to the target-hash callback.
    static void StorePolicyRelationBatch(CTransactionWork& work,
                                         const std::vector<std::shared_ptr<CPolicyRelationBase>>& relations);
    /// The record batch of relations writes through StorePolicyRelationBatch.
    static void WriteAll(CTransactionWork& work,
                         const std::vector<std::shared_ptr<CPolicyRelationBase>>& relations)
    {
        StorePolicyRelationBatch(work, relations);
    }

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
