#pragma once

// The installed database of the change-log and record tests: one scratch
// database per suite with a pool of one connection (so that a test can read
// the session the code used), the change log with a recording listener, a
// table of test objects and the record class that keeps its rows there.

#include <gtest/gtest.h>

#include <boost/uuid/uuid_io.hpp>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "database/connection/OtlNocommitLobStream.h"
#include "database/mappers/DatabaseRecord.h"
#include "database/mappers/StaticObjectChangesMapper.h"
#include "database/pool/tests/PoolTestSupport.h"
#include "database/testing/InstalledTemplate.h"
#include "database/testing/ResultRows.h"
#include "database/testing/UuidLiteral.h"
#include "database/transactions/TransactionWork.h"

namespace Brix::Testing
{

using Brix::Database::Common::DAL::OdbcOtl::CDatabaseRecord;
using Brix::Database::Common::DAL::OdbcOtl::COtlNocommitLobStream;
using Brix::Database::Common::DAL::OdbcOtl::CTransactionWork;
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
using Brix::Database::Common::DAL::OdbcOtl::IStaticObjectChangeListener;
using Brix::Database::Common::DAL::OdbcOtl::StaticObjectChange;
using Brix::Database::Common::DAL::OdbcOtl::Server::CStaticObjectChangesMapper;

using Brix::Testing::UuidLiteral;

/// An object of the test table: a payload, and the removal mode it is
/// made with (1 deletes the row).
class CTestObject : public CDatabaseRecord
{
public:
    static constexpr std::int32_t kType = 50;  // a client task

    explicit CTestObject(std::int32_t removalMode = 0)
        : CDatabaseRecord(kType, removalMode, removalMode == 1 ? "test_objects" : "",
                          removalMode == 1 ? "object_uuid" : "")
    {
    }

    std::int32_t GetObjectSubtype() const override { return subtype; }
    bool LoadRow(CTransactionWork& work, const boost::uuids::uuid& rowUuid) override
    {
        ++loads;
        COtlNocommitLobStream stream(1,
                                     "SELECT object_uuid, object_id, payload, removed FROM test_objects "
                                     "WHERE object_uuid = :u<raw[16]>",
                                     work.GetConnection(), true, 32768);
        stream << rowUuid;
        if (stream.eof())
            return false;
        long long rowId = 0, rowRemoved = 0;
        stream >> uuid >> rowId >> payload >> rowRemoved;
        id = static_cast<std::int32_t>(rowId);
        removed = rowRemoved != 0;
        return true;
    }
    void StoreRow(CTransactionWork& work) override
    {
        COtlNocommitLobStream stream(
            1,
            "INSERT INTO test_objects VALUES (:u<raw[16]>, :i<int>, :p<char[64]>, :r<int>) "
            "ON DUPLICATE KEY UPDATE payload = VALUES(payload), removed = VALUES(removed)",
            work.GetConnection(), false, 32768);
        stream << uuid << id << payload << (removed ? 1 : 0);
    }

    std::string payload;
    std::int32_t subtype = 7;
    int loads = 0;
};

/// What the change log told: one line per single change, "batch" + count per
/// batch. May write a row per change into heard_changes on the work's
/// connection, or refuse every change.
class CRecordingListener : public IStaticObjectChangeListener
{
public:
    void RegisterChange(CTransactionWork& work, std::int32_t objectType, std::int32_t objectSubtype,
                        const std::string& objectUuid, const std::string& userUuid, std::int32_t operation,
                        std::int64_t previousGuard, std::int64_t newGuard,
                        const CDatabaseRecord& record) override
    {
        if (refuse)
            throw std::runtime_error("refused");
        EXPECT_EQ(objectUuid, record.GetObjectUuid());
        EXPECT_EQ(newGuard, record.guard);
        heard.push_back(std::to_string(objectType) + "/" + std::to_string(objectSubtype) + " " + userUuid +
                        " op " + std::to_string(operation) + " " + std::to_string(previousGuard) + "->" +
                        std::to_string(newGuard));
        if (writes)
        {
            COtlNocommitLobStream stream(1, "INSERT INTO heard_changes VALUES (:u<raw[16]>, :o<int>)",
                                         work.GetConnection(), false, 32768);
            stream << record.uuid << operation;
        }
    }
    void RegisterChanges(CTransactionWork& work, const std::string& userUuid,
                         const std::vector<StaticObjectChange>& changes) override
    {
        heard.push_back("batch " + std::to_string(changes.size()));
        IStaticObjectChangeListener::RegisterChanges(work, userUuid, changes);
    }

    std::vector<std::string> heard;
    bool writes = false;
    bool refuse = false;
};

class ChangeLogTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_db = new CPooledScratchDatabase("brixchanges", SingleConnection());
        otl_connect connection;
        connection.rlogon(s_db->Cs().c_str(), 0);
        InstallFromTemplate(connection);
        connection.direct_exec(
            "CREATE TABLE test_objects (object_uuid BINARY(16) NOT NULL PRIMARY KEY, object_id INT NOT NULL, "
            "payload VARCHAR(64) NOT NULL, removed INT NOT NULL)");
        connection.direct_exec(
            "CREATE TABLE heard_changes (object_uuid BINARY(16) NOT NULL, operation INT NOT NULL)");
        connection.commit();
        connection.logoff();
    }
    static void TearDownTestSuite()
    {
        delete s_db;
        s_db = nullptr;
    }
    void SetUp() override { changes.AddListener(listener); }

    std::unique_ptr<CTransactionWork> Work(const char* name = "test")
    {
        return std::make_unique<CTransactionWork>(DatabaseType::MySQL, s_db->Pool(), name, &changes, nullptr);
    }
    /// The rows as "a|b;c|d" on the work's own connection, uncommitted changes included.
    static std::string Rows(CTransactionWork& work, const std::string& sql)
    {
        return RowsText(ResultRows(work.GetConnection(), sql));
    }
    /// The same on a connection of its own: committed rows only.
    static std::string Committed(const std::string& sql) { return CommittedRowsText(s_db->Cs(), sql); }

    static CPooledScratchDatabase* s_db;
    CStaticObjectChangesMapper changes;
    std::shared_ptr<CRecordingListener> listener = std::make_shared<CRecordingListener>();
};

inline CPooledScratchDatabase* ChangeLogTest::s_db = nullptr;

}  // namespace Brix::Testing
