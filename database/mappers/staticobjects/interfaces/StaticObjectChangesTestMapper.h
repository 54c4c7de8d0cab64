#pragma once

#include <boost/date_time/posix_time/ptime.hpp>
#include <boost/uuid/uuid.hpp>
#include <cstdint>
#include <string>
#include <vector>

#include "database/mappers/DatabaseRecord.h"
#include "database/mappers/types/Mapper.h"

namespace Brix::Common::Database
{

/// Prepares and reads the change log of static objects (the object ids of
/// tbl_static_object_ids and the change rows of tbl_static_object_changes)
/// for tests and tools. What it writes is told to no change listener. Every
/// operation but GetObjectChangeEventsByUuids runs in a transaction of its
/// own, repeated after a deadlock; an instance serves one caller at a time,
/// since the user of RegisterObjectChanges is its state.
class IStaticObjectChangesTestMapper : public IMapper
{
public:
    using CTransactionWork = Brix::Database::Common::DAL::OdbcOtl::CTransactionWork;
    using CDatabaseRecord = Brix::Database::Common::DAL::OdbcOtl::CDatabaseRecord;
    using Uuids = std::vector<boost::uuids::uuid>;

    /// An object as the change log alone knows it: a client task without a
    /// table of its own (loading its row finds nothing, storing writes
    /// nothing), with the operation of its change row. Its object id stays
    /// unset.
    class ObjectRecord : public CDatabaseRecord
    {
    public:
        static constexpr std::int32_t kObjectType = 50;

        ObjectRecord() : CDatabaseRecord(kObjectType, 0, "", "") {}

        /// 1 created, 2 modified, 3 removed, 10 deleted.
        std::int32_t operation = 0;
    };

    /// One change row as stored.
    struct ObjectChangeEvent
    {
        std::int32_t operation = 0;
        std::uint32_t objectVersion = 0;
        std::int64_t transactionId = 0;
        boost::uuids::uuid objectUuid{};
    };

    /// A new object and the id that tbl_static_object_ids gave it.
    struct GeneratedObjectId
    {
        boost::uuids::uuid objectUuid{};
        std::int32_t objectId = 0;
    };

    /// Object ids for `count` new random uuids, in no particular order; a
    /// uuid drawn twice is kept once.
    virtual std::vector<GeneratedObjectId> GenerateUuids(std::uint64_t count) = 0;
    /// Registers one change per record, with the record's operation, in the
    /// name of the user set by SetUserUuid (16 bytes 0xFF while none or no
    /// uuid is set); the records then hold the guards and versions of their
    /// new change rows.
    virtual void RegisterObjectChanges(std::vector<ObjectRecord>& records) = 0;
    /// One record per change row of the uuids, in the order of
    /// GetObjectChangeEventsByUuids.
    virtual std::vector<ObjectRecord> GetObjectRecordsByUuids(const Uuids& uuids) = 0;
    /// Sets the guard and version of every record from its change row;
    /// throws, changing no record, when one of them has none.
    virtual void LoadObjectGuardsAndVersions(std::vector<ObjectRecord>& records) = 0;
    /// The user of the following registrations; touches no database.
    virtual void SetUserUuid(const std::string& userUuid) = 0;
    /// Removes the objects' id rows, then their change rows; an unknown uuid
    /// removes nothing.
    virtual void DeleteObjects(const Uuids& uuids) = 0;
    /// The change rows of the uuids, read in the caller's work through one
    /// temporary uuid table and one joined query: a uuid listed twice gives
    /// its row twice, one without a row gives nothing. Commits nothing;
    /// database errors pass unchanged.
    virtual std::vector<ObjectChangeEvent> GetObjectChangeEventsByUuids(CTransactionWork& work,
                                                                        const Uuids& uuids) = 0;
    /// Replaces every change row of the object by one row of created
    /// operation (1) holding exactly the given values.
    virtual void CalculateObjectChangeHash(
        const boost::uuids::uuid& objectUuid, std::int64_t transactionId, std::int64_t issuerTransactionId,
        std::int64_t createdTransactionId, const boost::posix_time::ptime& transactionTimestamp,
        const boost::posix_time::ptime& createdTimestamp, const boost::uuids::uuid& userUuid,
        const boost::uuids::uuid& issuerUuid, std::int32_t objectType, std::int32_t objectVersion) = 0;
};

}  // namespace Brix::Common::Database
