#pragma once

#include <boost/container_hash/hash.hpp>
#include <boost/uuid/uuid.hpp>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "database/dialect/DatabaseType.h"
#include "database/mappers/ProcedureCall.h"
#include "database/mappers/StaticObjectChangeListener.h"

namespace Brix::Database::Common::DAL::OdbcOtl
{

/// The guard and version of one object's change-log row.
struct ObjectGuardAndVersion
{
    std::int64_t guard = -1;
    std::uint32_t version = 0;
    bool operator==(const ObjectGuardAndVersion&) const = default;
};

/// Object uuid to the id field it fills.
using ObjectIdTargets = std::unordered_map<boost::uuids::uuid, std::reference_wrapper<std::int32_t>,
                                           boost::hash<boost::uuids::uuid>>;

/// The static-object change log: one row per object in
/// tbl_static_object_changes with the guard (the transaction id of its last
/// change) and version, and the object ids of tbl_static_object_ids. Every
/// operation runs on the connection and inside the transaction of the
/// caller's work and commits nothing; after each registered change the
/// listeners are told in the same work.
class IStaticObjectChangesMapper
{
public:
    virtual ~IStaticObjectChangesMapper() = default;

    /// Appends the listener at the end of the list; never removes, reorders
    /// or checks for duplicates.
    virtual void AddListener(const std::shared_ptr<IStaticObjectChangeListener>& listener) = 0;
    /// Registers one change in the name of the user (a text that is no uuid
    /// is stored as 16 bytes 0xFF), writes the object's new guard and version
    /// into the record, then tells every listener with the old and new guard.
    virtual void RegisterChange(CTransactionWork& work, std::int32_t objectType, std::int32_t objectSubtype,
                                const boost::uuids::uuid& objectUuid, const std::string& userUuid,
                                std::int32_t operation, CDatabaseRecord& record) = 0;
    /// Registers every change of the list, in list order, refreshes every
    /// listed record, then tells every listener once with the whole list.
    virtual void RegisterChanges(CTransactionWork& work, const std::string& userUuid,
                                 const std::vector<StaticObjectChange>& changes) = 0;
    /// The last local transaction number handed out.
    virtual std::int64_t GetLastTransactionId(CTransactionWork& work) = 0;
    /// The object id of the uuid, made when it has none.
    virtual void CreateObjectId(CTransactionWork& work, const boost::uuids::uuid& objectUuid,
                                std::int32_t& objectId) = 0;
    /// The object ids of every uuid of the map, in one call.
    virtual void CreateObjectIds(CTransactionWork& work, const ObjectIdTargets& objectIds) = 0;
    virtual void GetObjectGuard(CTransactionWork& work, const boost::uuids::uuid& objectUuid,
                                std::int64_t& guard) = 0;
    virtual void GetObjectGuardAndObjectVersion(CTransactionWork& work, const boost::uuids::uuid& objectUuid,
                                                std::int64_t& guard, std::uint32_t& version) = 0;
    /// The guards and versions of every listed record, in one query; no
    /// record changes when one of them has no change-log row.
    virtual void GetObjectGuardAndObjectVersionForRecords(CTransactionWork& work,
                                                          const std::vector<CDatabaseRecord*>& records) = 0;
    /// Sets the entry of every object of the type; other entries stay.
    virtual void GetAllByType(CTransactionWork& work, std::int32_t objectType,
                              std::map<boost::uuids::uuid, ObjectGuardAndVersion>& objects) = 0;
    /// The type and last operation of the object; false, with the outputs
    /// untouched, when it has no change-log row.
    virtual bool GetObjectType(CTransactionWork& work, const std::string& objectUuid,
                               std::int32_t& objectType, std::int32_t& operation) = 0;
};

namespace Server
{

/// The one change log of the server, shared by every store mapper and put
/// into every transaction work they open. Its only state is the list of
/// listeners, filled while the builder files its mappers on the start-up
/// thread and only read afterwards; it takes no lock.
class CStaticObjectChangesMapper : public IStaticObjectChangesMapper
{
public:
    /// Rows sent per round trip by RegisterChanges.
    static constexpr int kRegistrationBatchRows = 10;
    /// Rows sent per round trip into the temporary uuid tables.
    static constexpr int kTemporaryTableBatchRows = 100;

    /// The procedures the change log calls.
    static constexpr ProcedureCall kRegisterCall{
        "usp_static_object_changes_register",
        ":object_uuid<raw[16]>,:object_type<int>,:user_uuid<raw[16]>,:transaction_timestamp<timestamp>,"
        ":operation<int>"};
    static constexpr ProcedureCall kLastTransactionIdCall{"usp_replication_last_transaction_id_get", ""};
    static constexpr ProcedureCall kObjectIdCall{"usp_static_object_ids_get", ":object_uuid<raw[16]>"};
    /// Reads the uuids of the temporary table ObjectCreationTemporary.
    static constexpr ProcedureCall kObjectIdsCall{"usp_static_object_ids_get_many", ""};
    static constexpr ProcedureCall kGuardCall{"usp_static_object_changes_get_guard_by_uuid",
                                              ":object_uuid<raw[16]>"};
    static constexpr ProcedureCall kAllByTypeCall{"usp_static_object_changes_get_all_by_type",
                                                  ":object_type<int>"};
    static constexpr ProcedureCall kObjectTypeCall{"usp_static_object_type_get", ":object_uuid<raw[16]>"};

    void AddListener(const std::shared_ptr<IStaticObjectChangeListener>& listener) override;
    void RegisterChange(CTransactionWork& work, std::int32_t objectType, std::int32_t objectSubtype,
                        const boost::uuids::uuid& objectUuid, const std::string& userUuid,
                        std::int32_t operation, CDatabaseRecord& record) override;
    void RegisterChanges(CTransactionWork& work, const std::string& userUuid,
                         const std::vector<StaticObjectChange>& changes) override;
    std::int64_t GetLastTransactionId(CTransactionWork& work) override;
    /// The same number under the name the access hierarchy uses.
    std::int64_t GetLastReplicationTransactionId(CTransactionWork& work)
    {
        return GetLastTransactionId(work);
    }
    void CreateObjectId(CTransactionWork& work, const boost::uuids::uuid& objectUuid,
                        std::int32_t& objectId) override;
    void CreateObjectIds(CTransactionWork& work, const ObjectIdTargets& objectIds) override;
    void GetObjectGuard(CTransactionWork& work, const boost::uuids::uuid& objectUuid,
                        std::int64_t& guard) override;
    void GetObjectGuardAndObjectVersion(CTransactionWork& work, const boost::uuids::uuid& objectUuid,
                                        std::int64_t& guard, std::uint32_t& version) override;
    void GetObjectGuardAndObjectVersionForRecords(CTransactionWork& work,
                                                  const std::vector<CDatabaseRecord*>& records) override;
    void GetAllByType(CTransactionWork& work, std::int32_t objectType,
                      std::map<boost::uuids::uuid, ObjectGuardAndVersion>& objects) override;
    bool GetObjectType(CTransactionWork& work, const std::string& objectUuid, std::int32_t& objectType,
                       std::int32_t& operation) override;

    const std::vector<std::shared_ptr<IStaticObjectChangeListener>>& GetListeners() const
    {
        return m_listeners;
    }

    /// The joined guard query over the temporary uuid table for the engine.
    static std::string GetGuardsOfRecordsStatement(DatabaseType databaseType);

private:
    std::vector<std::shared_ptr<IStaticObjectChangeListener>> m_listeners;
};

}  // namespace Server

}  // namespace Brix::Database::Common::DAL::OdbcOtl
