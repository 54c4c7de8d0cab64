#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "database/dialect/DatabaseType.h"

namespace Brix::Database::Common::DAL::OdbcOtl
{
class CTransactionWork;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// Set-oriented reads of the policy relation tables: the keys are written to
/// a session temporary table of the work's connection and joined in one
/// SELECT, which is dropped again afterwards. Nothing permanent is written;
/// database errors pass out unchanged and leave the temporary table to the
/// next creation of its name.

/// The live relation of each target, as lower-case uuid texts: parent to
/// relation, the first row read winning for a parent with two.
std::unordered_map<std::string, std::string> GetPolicyRelationsByParents(
    CTransactionWork& work, const std::vector<std::string>& parentUuids);

/// One row of tbl_policies_relations, removed rows included.
struct PolicyRelationRow
{
    std::int32_t relationId = 0;
    boost::uuids::uuid relationUuid{};
    std::int32_t relationType = 0;
    std::int32_t parentId = 0;
    boost::uuids::uuid parentUuid{};
    std::int32_t removed = 0;
};

/// The rows of the relations given as (uuid text, relation type): only rows
/// of that uuid and that type.
std::vector<PolicyRelationRow> LoadPolicyRelationRows(
    CTransactionWork& work, const std::vector<std::pair<std::string, std::int32_t>>& relations);

/// One row of tbl_policies_associations; relationUuid holds the 16 stored bytes.
struct PolicyAssociationRow
{
    std::int32_t relationId = 0;
    std::string relationUuid;
    std::int32_t policyId = 0;
    boost::uuids::uuid policyUuid{};
    std::int32_t priority = 0;
    boost::uuids::uuid assignmentUuid{};
};

/// The assignments of the relations by id, in ascending priority.
std::vector<PolicyAssociationRow> LoadPolicyAssociationRows(CTransactionWork& work,
                                                            const std::vector<std::int32_t>& relationIds);

/// The SELECT texts of the three reads for the dialect.
std::string PolicyRelationsByParentsSql(DatabaseType type);
std::string PolicyRelationRowsSql(DatabaseType type);
std::string PolicyAssociationRowsSql(DatabaseType type);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
