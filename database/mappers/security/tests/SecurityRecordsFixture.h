#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <cctype>
#include <memory>
#include <string>

#include "database/etl/mappers/testing/InstalledDatabase.h"
#include "database/mappers/StaticObjectChangesMapper.h"
#include "database/testing/ResultRows.h"
#include "database/testing/UuidLiteral.h"
#include "database/transactions/TransactionWork.h"
#include "kernel/module/DatabaseException.h"
#include "pki/testing/ProjectScrambleKeyTable.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

// The security records stored and loaded through their routines in the
// installed schema, inside works that are never committed.

inline const std::string kActingUser = "00000000-0000-0000-7002-000000000002";

inline boost::uuids::uuid NewUuid()
{
    return boost::uuids::random_generator()();
}

/// The 32 upper-case hexadecimal digits of the uuid, as HEX() shows it.
inline std::string Hex(const boost::uuids::uuid& uuid)
{
    std::string digits = boost::uuids::to_string(uuid);
    digits.erase(std::remove(digits.begin(), digits.end(), '-'), digits.end());
    std::transform(digits.begin(), digits.end(), digits.begin(),
                   [](unsigned char c) { return std::toupper(c); });
    return digits;
}

using Brix::Testing::UuidLiteral;

class SecurityRecordsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The user record scrambles its two-factor state with the installed key table.
        Brix::Testing::InstallProjectScrambleKeyTable();
        s_db = new Brix::Testing::CInstalledDatabase("brixsecrec");
    }
    static void TearDownTestSuite()
    {
        delete s_db;
        s_db = nullptr;
    }

    std::unique_ptr<CTransactionWork> Work()
    {
        return std::make_unique<CTransactionWork>(DatabaseType::MySQL, s_db->Pool(), "security records",
                                                  &changes, nullptr);
    }
    static std::string Rows(CTransactionWork& work, const std::string& sql)
    {
        return Brix::Testing::RowsText(Brix::Testing::ResultRows(work.GetConnection(), sql));
    }
    /// object_version|operation of the record's last change row.
    static std::string Change(CTransactionWork& work, const CDatabaseRecord& record)
    {
        return Rows(work,
                    "SELECT object_version, operation FROM tbl_static_object_changes WHERE object_uuid = " +
                        UuidLiteral(record.uuid) + " AND transaction_id = " + std::to_string(record.guard));
    }
    /// Stores the changed record against the guard it was read with, then
    /// again against that stale guard: the second store conflicts and leaves
    /// the row as the first wrote it.
    template <class Record>
    void ExpectStaleGuardConflicts(CTransactionWork& work, Record& record, const std::string& rowQuery)
    {
        const std::int64_t read = record.guard;
        const std::int32_t version = record.objectVersion;
        record.Store(work, kActingUser, read);
        EXPECT_EQ(Change(work, record), std::to_string(version + 1) + "|2");
        const std::string row = Rows(work, rowQuery);
        EXPECT_THAT([&] { record.Store(work, kActingUser, read); },
                    ::testing::ThrowsMessage<Brix::Common::Database::CVersionConflictException>(
                        ::testing::HasSubstr("Store: Guard conflict on object")));
        EXPECT_EQ(Rows(work, rowQuery), row);
    }
    /// Removes the record: its row stays with removed = 1, the common load
    /// misses it, and a load that asks for removed objects finds it.
    template <class Record>
    void ExpectSoftRemoval(CTransactionWork& work, Record& record, const std::string& removedQuery)
    {
        record.Remove(work, kActingUser, record.guard);
        EXPECT_EQ(Rows(work, removedQuery), "1");
        EXPECT_EQ(Rows(work, "SELECT operation FROM tbl_static_object_changes WHERE object_uuid = " +
                                 UuidLiteral(record.uuid) +
                                 " AND transaction_id = " + std::to_string(record.guard)),
                  "3");
        Record missing;
        EXPECT_FALSE(missing.Load(work, record.uuid));
        Record found;
        EXPECT_TRUE(found.Load(work, record.uuid, true));
        EXPECT_TRUE(found.removed);
    }

    static Brix::Testing::CInstalledDatabase* s_db;
    CStaticObjectChangesMapper changes;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
