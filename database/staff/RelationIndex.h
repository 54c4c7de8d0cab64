#pragma once

#include <boost/functional/hash.hpp>
#include <boost/uuid/uuid.hpp>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "database/staff/StaffUserToDeviceRelation.h"

namespace Brix::Common::Message::Users
{
class CRelationOperationResult;
}
namespace Brix::Common::Module
{
class IAuditLog;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// The relations of the fixed side of one assignment request (a computer or
/// a staff user), by the uuid of their other side, and what the request adds
/// to them. Lives for one call.
class CRelationIndex
{
public:
    using RelationPtr = std::shared_ptr<CStaffUserToDeviceRelation>;
    using ResultPtr = std::shared_ptr<Brix::Common::Message::Users::CRelationOperationResult>;
    using Key = boost::uuids::uuid CStaffUserToDeviceRelation::*;

    /// Indexes the relations by the field `key` (`userUuid` or
    /// `computerUuid`); a later relation of a uuid replaces an earlier one.
    CRelationIndex(const CStaffUserToDeviceRelation::Relations& relations, Key key);

    /// The relation to the other side, or empty.
    RelationPtr Find(const boost::uuids::uuid& other) const;

    /// Answers an assignment to the other side in the result. Without a
    /// relation, the one that `make` gives is added as new: RELATION_ADDED,
    /// and so again when the request names that side once more; `audit`
    /// holds the arguments of its audit entry (the staff user's and the
    /// computer's names). A relation that existed gives
    /// RELATION_ALREADY_PRESENT with its identification.
    template <class Make>
    void Assign(const boost::uuids::uuid& other, const ResultPtr& result, Make make,
                std::vector<std::string> audit)
    {
        auto relation = Find(other);
        if (!relation)
        {
            relation = make();
            m_byKey[other] = relation;
            m_added.insert(other);
            m_new.push_back({relation, std::move(audit)});
        }
        else if (m_added.count(other) == 0)
        {
            AnswerPresent(*relation, *result);
            return;
        }
        AnswerAdded(result, relation);
    }

    /// Stores the new relations in one record batch of the work, in the
    /// order made (a version guard of 0 or more is their provided guard);
    /// each then carries the uuid and id it was stored under, its guard
    /// staying -1. Writes an assignment audit entry for each, then gives
    /// every added result the identification of its relation.
    void StoreNew(CTransactionWork& work, const std::string& actingUser, std::int64_t versionGuard,
                  Brix::Common::Module::IAuditLog* auditLog);

private:
    struct CNewRelation
    {
        RelationPtr relation;
        std::vector<std::string> audit;
    };

    static void AnswerPresent(const CStaffUserToDeviceRelation& relation,
                              Brix::Common::Message::Users::CRelationOperationResult& result);
    void AnswerAdded(const ResultPtr& result, const RelationPtr& relation);

    using UuidHash = boost::hash<boost::uuids::uuid>;
    std::unordered_map<boost::uuids::uuid, RelationPtr, UuidHash> m_byKey;
    std::unordered_set<boost::uuids::uuid, UuidHash> m_added;
    std::vector<CNewRelation> m_new;
    std::vector<std::pair<ResultPtr, RelationPtr>> m_toIdentify;
};

/// A new relation of the staff user to the computer, never stored.
std::shared_ptr<CStaffUserToDeviceRelation> NewStaffRelation(const CDatabaseRecord& user,
                                                             const CDatabaseRecord& computer);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
