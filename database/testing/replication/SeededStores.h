/*
 * Gives the replication tests a small database-backed substitute for the real stores. Seed
 * registers a change through the server's own procedure and puts the object's row into
 * test_objects; CSeededStores later reads that row and turns it into the protobuf message the
 * loader interfaces promise. InstallSeededDatabase has to run first, because it creates both the
 * procedure and the table. Bulk loads pass each row to a callback, while single loads look up the
 * UUID of a change and throw when no row is there.
 */
#pragma once

// Stores of the replication tests: objects seeded as rows of a table of the
// test beside their change rows, read back through the stores' loader
// interfaces on the transaction work's connection; and the record a store
// hands to the change listeners.

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <boost/uuid/uuid_io.hpp>

#include "DataDefinition/StaticObject/staticobjectstatus_proto.pb.h"
#include "database/connection/OtlNocommitLobStream.h"
#include "database/groups/GroupsReplicationLoader.h"
#include "database/mappers/DatabaseRecord.h"
#include "database/policies/PoliciesReplicationLoader.h"
#include "database/replication/ReplicationNotFoundException.h"
#include "database/security/SecurityReplicationLoader.h"
#include "database/testing/InstalledTemplate.h"
#include "database/testing/ScratchDatabase.h"
#include "database/testing/replication/ReplicationTestSupport.h"
#include "database/transactions/TransactionWork.h"
#include "infrastructure/logging/StatusLogger.h"
#include "infrastructure/utilities/replication/ReplicationStaticObjectChange.h"

namespace Brix::Testing::Replication
{

namespace Messages = Brix::Common::DataDefinition::Replication;
using Brix::Database::Common::DAL::OdbcOtl::CDatabaseRecord;
using Brix::Database::Common::DAL::OdbcOtl::COtlNocommitLobStream;
using Brix::Database::Common::DAL::OdbcOtl::CTransactionWork;
using Brix::Database::Common::DAL::OdbcOtl::IGroupsReplicationLoader;
using Brix::Database::Common::DAL::OdbcOtl::IPoliciesReplicationLoader;
using Brix::Database::Common::DAL::OdbcOtl::ISecurityReplicationLoader;
using Brix::Database::Common::DAL::OdbcOtl::ReplicationObjectCallback;

// The length is passed explicitly because the 16 raw bytes usually contain zeros, at which a plain
// C string would end.
inline std::string Bytes(const boost::uuids::uuid& uuid)
{
    return std::string(reinterpret_cast<const char*>(uuid.data), sizeof uuid.data);
}

// Builds an SQL expression, not a value: 258 gives UNHEX('00000000000000000000000000000102'),
// which the server turns into the 16 bytes of the key column.
inline std::string Hex(int number)
{
    std::string text = IdText(number);
    text.erase(std::remove(text.begin(), text.end(), '-'), text.end());
    return "UNHEX('" + text + "')";
}

/// Keeps the latest text of every status-page section.
class CStatusRecorder : public Products::Common::Brix::TraceLog::IStatusLogger
{
public:
    void AddStatusLog(const std::string& text, const std::string& scope) override
    {
        // Sections may be written and read from different threads, so both methods take the lock.
        std::lock_guard lock(m_mutex);
        m_sections[scope] = text;
    }
    std::string Section(const std::string& scope)
    {
        std::lock_guard lock(m_mutex);
        // An unknown scope yields an empty text. The lookup also inserts that empty entry, so even
        // this read changes the map and needs the lock.
        return m_sections[scope];
    }

private:
    std::mutex m_mutex;
    std::map<std::string, std::string> m_sections;
};

/// The objects the stores would hold: one row per object in a table of the
/// test, read on the work's own connection. The parent column is a group's
/// parent, a relation's target or a trigger's target; the other column a
/// trigger's task or a relation's policy.
class CSeededStores : public IGroupsReplicationLoader,
                      public IPoliciesReplicationLoader,
                      public ISecurityReplicationLoader
{
public:
    using Data = Brix::Database::Common::DAL::OdbcOtl::ReplicationData;
    using Status = Brix::Database::Common::DAL::OdbcOtl::ReplicationStatus;
    using Change = Brix::Database::Common::DAL::OdbcOtl::ReplicationChange;

    // The primary key allows one row per object, so seeding the same number twice with a
    // non-removing operation fails on the second insert. BINARY(16) fits the bytes that Hex
    // produces, and a payload has room for 64 characters.
    static constexpr const char* kTable =
        "CREATE TABLE test_objects (object_uuid BINARY(16) NOT NULL PRIMARY KEY, object_type INT NOT NULL, "
        "parent INT NOT NULL, other INT NOT NULL, removed INT NOT NULL, payload VARCHAR(64) NOT NULL)";

    // Static groups (10) and dynamic groups (70) come from one query and so arrive mixed, in UUID
    // order. The condition lets no other type through, which is why the else branch can take the
    // row for a dynamic group.
    void LoadAllGroupsForReplication(const ReplicationObjectCallback& callback, CTransactionWork& work,
                                     Status& status) override
    {
        ForEach(
            work, "object_type IN (10, 70)",
            [&](const boost::uuids::uuid& uuid, int type, int parent, int, bool removed, const std::string&)
            {
                // The status is the caller's single object, reused for each row. It must be set
                // before the callback, or the row would be reported with the flag of the one
                // before.
                status.set_is_removed(removed);
                if (type == 10)
                    callback(uuid, status, StaticGroup(parent));
                else
                    callback(uuid, status, DynamicGroup(parent));
            });
    }
    void LoadAllComputersForReplication(const ReplicationObjectCallback& callback, CTransactionWork& work,
                                        Status& status) override
    {
        ForEach(work, "object_type = 11",
                [&](const boost::uuids::uuid& uuid, int, int parent, int, bool removed, const std::string&)
                {
                    status.set_is_removed(removed);
                    callback(uuid, status, Computer(parent));
                });
    }
    // The message is empty whatever the row holds, but the row must exist: without it Single
    // throws.
    Data LoadDynamicGroupTemplateReplicationData(CTransactionWork& work, const Change& change) override
    {
        return Single(work, change,
                      [](int, int, const std::string&)
                      { return std::make_shared<Messages::ReplicationDynamicGroupTemplateData>(); });
    }
    Data LoadPolicyReplicationData(CTransactionWork& work, const Change& change) override
    {
        return Single(work, change, [](int, int, const std::string& payload) { return Policy(payload); });
    }
    // A row has one other column, so a seeded relation carries exactly one policy. The last
    // parameter does not influence the result.
    Data LoadPolicyRelationReplicationData(CTransactionWork& work, const Change& change,
                                           std::int32_t) override
    {
        return Single(work, change,
                      [](int parent, int other, const std::string&)
                      { return PolicyRelation(parent, {other}); });
    }
    // The payload column serves as the private key here, while the certificate bytes are the fixed
    // text "der".
    Data LoadCertificationAuthorityReplicationData(CTransactionWork& work, const Change& change) override
    {
        return Single(work, change,
                      [](int, int, const std::string& payload) { return CaCertificate(payload, "der"); });
    }
// Defines a loader for a kind of object that has no seeded form. It throws the not-found exception
// for whatever change it is given, with the object's UUID and the loader's own name, so a test
// that reaches one can see which it was.
#define BRIX_UNSEEDED(name)                                          \
    Data name(CTransactionWork&, const Change& change) override      \
    {                                                                \
        throw Brix::Common::Database::CReplicationNotFoundException( \
            boost::uuids::to_string(change.object_uuid), #name);     \
    }
    BRIX_UNSEEDED(LoadSecurityUserReplicationData)
    BRIX_UNSEEDED(LoadSecurityGroupReplicationData)
    BRIX_UNSEEDED(LoadSecurityGroupToUserReplicationData)
    BRIX_UNSEEDED(LoadCompetenceReplicationData)
    BRIX_UNSEEDED(LoadCompetenceToSecurityGroupReplicationData)
    BRIX_UNSEEDED(LoadPeerCertificateReplicationData)
    BRIX_UNSEEDED(LoadRevokedCertificateReplicationData)
#undef BRIX_UNSEEDED

private:
    // Runs one query over test_objects and calls row once per result, or not at all when nothing
    // matches. The condition is pasted into the WHERE clause as it stands. Ordering by UUID makes
    // the sequence repeatable and, for UUIDs from Id, equal to the order of the test numbers.
    template <class Row>
    void ForEach(CTransactionWork& work, const std::string& condition, const Row& row)
    {
        const std::string sql =
            "SELECT object_uuid, object_type, parent, other, removed, payload FROM test_objects WHERE " +
            condition + " ORDER BY object_uuid";
        // Reading on the work's own connection lets a load see rows that the same transaction has
        // written but not yet committed.
        COtlNocommitLobStream stream(50, sql.c_str(), work.GetConnection(), true, 32768);
        while (!stream.eof())
        {
            boost::uuids::uuid uuid{};
            int type = 0, parent = 0, other = 0, removed = 0;
            std::string payload;
            // The stream hands out columns by position, so this order must match the select list
            // above. A column added to one has to be added to the other.
            stream >> uuid >> type >> parent >> other >> removed >> payload;
            row(uuid, type, parent, other, removed != 0, payload);
        }
    }
    // The UUID is the primary key, so make runs at most once. When no row matches, data stays
    // null, and that is what leads to the exception; a make that returned null would end the same
    // way.
    template <class Make>
    Data Single(CTransactionWork& work, const Change& change, const Make& make)
    {
        Data data;
        ForEach(work, "object_uuid = UNHEX('" + Hex32(change.object_uuid) + "')",
                [&](const boost::uuids::uuid&, int, int parent, int other, bool, const std::string& payload)
                { data = make(parent, other, payload); });
        if (!data)
            throw Brix::Common::Database::CReplicationNotFoundException(
                boost::uuids::to_string(change.object_uuid), "test object");
        return data;
    }
    // Removing the four hyphens from the 36 characters of the text leaves the 32 hex digits that
    // stand for 16 bytes.
    static std::string Hex32(const boost::uuids::uuid& uuid)
    {
        std::string text = boost::uuids::to_string(uuid);
        text.erase(std::remove(text.begin(), text.end(), '-'), text.end());
        return text;
    }
};

/// A record of the stores, as the static object changes mapper hands it on.
class CTestRecord : public CDatabaseRecord
{
public:
    CTestRecord(int number, std::int32_t type, std::shared_ptr<const google::protobuf::Message> data)
        : CDatabaseRecord(type), m_data(std::move(data))
    {
        // These members belong to the base class, so they can only be assigned in the body, not in
        // the initializer list.
        uuid = Id(number);
        guard = 0;
    }
    std::shared_ptr<const google::protobuf::Message> GetObjectData() const override { return m_data; }

private:
    std::shared_ptr<const google::protobuf::Message> m_data;
};

/// Installs the server's tables and routines in the database and the table
/// of the seeded stores.
inline void InstallSeededDatabase(const std::string& connectionString)
{
    otl_connect connection;
    connection.rlogon(connectionString.c_str(), 0);
    Brix::Testing::InstallFromTemplate(connection);
    // The statement has no IF NOT EXISTS, so a database can be prepared this way only once.
    connection.direct_exec(CSeededStores::kTable);
    connection.commit();
    connection.logoff();
}

/// Records a change of the object and, unless it removes the object,
/// seeds its row, on `connection` without a commit.
inline void Seed(otl_connect& connection, int number, std::int32_t type, int parent = 0, int other = 0,
                 const std::string& payload = "", int operation = 1)
{
    // The registered change and the row below must name the same UUID, since the stores find the
    // row through the change. For number 5, type 10 and parent 2, the call registers UUID 5 with
    // type 10 and operation 1, and the insert stores parent 2, other 0 and an empty payload.
    const std::string change = "CALL usp_static_object_changes_register(" + Hex(number) + ", " +
                               std::to_string(type) + ", NULL, '2026-01-02 03:04:05', " +
                               std::to_string(operation) + ")";
    connection.direct_exec(change.c_str());
    // A removal adds only the change. A row seeded earlier for the same number is not deleted
    // here.
    if (operation == 3)
        return;
    // The literal 0 fills the removed column, so rows seeded here are reported as not removed.
    const std::string row = "INSERT INTO test_objects VALUES (" + Hex(number) + ", " + std::to_string(type) +
                            ", " + std::to_string(parent) + ", " + std::to_string(other) + ", 0, '" +
                            payload + "')";
    connection.direct_exec(row.c_str());
}

/// As above on a connection of its own, committed.
inline void Seed(const std::string& connectionString, int number, std::int32_t type, int parent = 0,
                 int other = 0, const std::string& payload = "", int operation = 1)
{
    otl_connect connection;
    connection.rlogon(connectionString.c_str(), 0);
    Seed(connection, number, type, parent, other, payload, operation);
    // Without the commit, other connections would not see the change or the row. If seeding
    // throws, this line is not reached.
    connection.commit();
    connection.logoff();
}

}  // namespace Brix::Testing::Replication
