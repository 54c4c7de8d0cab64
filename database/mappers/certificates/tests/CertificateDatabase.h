/*
 * Supplies the fixture for tests that read certificate tables. One scratch database serves the
 * whole suite, while each test starts with empty authority and revocation tables. Seeding writes a
 * row on a separate, committed connection and then, if asked, registers its change through the
 * shared change mapper. Tests then read through the mapper made here or through works of their own
 * on the same pool.
 */
#pragma once

// An installed database whose certificate tables each test fills by SQL,
// with the change-log entries the store would have registered (or not).

#include <gtest/gtest.h>

#include <boost/uuid/random_generator.hpp>
#include <memory>
#include <string>
#include <vector>

#include "database/mappers/StaticObjectChangesMapper.h"
#include "database/mappers/certificates/CertStoreReadMapper.h"
#include "database/mappers/certificates/CertificateRevocation.h"
#include "database/mappers/certificates/CertificationAuthority.h"
#include "database/pool/tests/PoolTestSupport.h"
#include "database/testing/InstalledTemplate.h"
#include "database/testing/ResultRows.h"
#include "database/testing/UuidLiteral.h"
#include "database/transactions/TransactionWork.h"

namespace Brix::Testing
{

using Brix::Database::Common::DAL::OdbcOtl::CDatabaseRecord;
using Brix::Database::Common::DAL::OdbcOtl::CTransactionWork;
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
using Brix::Database::Common::DAL::OdbcOtl::Server::CCertificateRevocation;
using Brix::Database::Common::DAL::OdbcOtl::Server::CCertificationAuthority;
using Brix::Database::Common::DAL::OdbcOtl::Server::CCertStoreReadMapper;
using Brix::Database::Common::DAL::OdbcOtl::Server::CStaticObjectChangesMapper;

using Brix::Testing::UuidLiteral;

/// The bytes as a MySQL literal; NULL for the empty text.
inline std::string BlobLiteral(const std::string& bytes)
{
    // An empty blob column therefore means NULL in these tests, not a zero-length value.
    return bytes.empty() ? "NULL" : "UNHEX('" + HexText(bytes) + "')";
}

/// One revocation row as the test seeds it.
struct SeededRevocation
{
    std::string issuer;
    std::string issuerBlob;
    // Also written as hex text into the serial number column: \"a1\" gives the text \"6131\",
    // assuming nothing about real serial formats.
    std::string serialBlob;
    std::string date;  ///< "YYYY-MM-DD hh:mm:ss"
    // These defaults describe a live row with a change-log entry; tests override them to build the
    // exceptions.
    bool removed = false;
    bool guarded = true;
};

class CertificateDatabaseTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Installed once per suite because the tests only need fresh rows, not a fresh schema.
        s_db = new CPooledScratchDatabase("brixcertread");
        InstallFromTemplate(s_db->Cs());
    }
    static void TearDownTestSuite()
    {
        delete s_db;
        s_db = nullptr;
    }
    void SetUp() override
    {
        // Runs before each test, so rows left by a failed test cannot leak into the next one. Only
        // these two tables are emptied.
        Exec({"DELETE FROM tbl_certification_authorities", "DELETE FROM tbl_certificate_revocation_list"});
    }

    /// Runs the statements on a connection of their own (which accepts any
    /// day 1 to 31 in a date, as older data may hold) and commits.
    static void Exec(const std::vector<std::string>& statements)
    {
        otl_connect connection;
        connection.rlogon(s_db->Cs().c_str(), 0);
        // Appends to the session's mode instead of replacing it. Without it MySQL's strict mode
        // would refuse 2023-02-29, and the bad-date test could not seed its row.
        connection.direct_exec("SET SESSION sql_mode = CONCAT(@@sql_mode, ',ALLOW_INVALID_DATES')");
        for (const std::string& statement : statements)
            connection.direct_exec(statement.c_str());
        // The 0 at logon leaves auto-commit off, so the rows become visible to the pool's
        // connections only through this commit.
        connection.commit();
        connection.logoff();
    }
    /// The change-log entry that a store through the record registers.
    void Guard(std::int32_t objectType, const boost::uuids::uuid& uuid)
    {
        CTransactionWork work(DatabaseType::MySQL, s_db->Pool(), "seed", &changes, nullptr);
        // A bare base record with type and uuid is enough here, since only the change is
        // registered and no row is stored.
        CDatabaseRecord record(objectType);
        record.uuid = uuid;
        changes.RegisterChange(work, objectType, -1, uuid, "", 1, record);
        // Committed at once, so a work the test opens later finds the guard.
        work.Commit();
    }
    // Returns the random uuid, by which tests load the row or look for it in an error text.
    boost::uuids::uuid SeedAuthority(const std::string& der, bool removed = false, bool guarded = true)
    {
        const auto uuid = boost::uuids::random_generator()();
        // The id is raised before use, so the first row of a test gets 1001 and later rows follow
        // in seeding order.
        Exec(
            {"INSERT INTO tbl_certification_authorities (authority_id, authority_uuid, authority_subject, "
             "authority_comment, valid_from, valid_to, removed, pfx_blob, der_blob) VALUES (" +
             std::to_string(++m_nextId) + ", " + UuidLiteral(uuid) +
             ", 'CN=Seeded', 'seeded', '2024-01-01 00:00:00', '2034-01-01 00:00:00', " +
             (removed ? "1" : "0") + ", UNHEX('0102'), " + BlobLiteral(der) + ")"});
        // The row is already committed at this point; skipping the entry leaves exactly the state
        // that LoadAll rejects for a live row.
        if (guarded)
            Guard(CCertificationAuthority::kObjectType, uuid);
        return uuid;
    }
    // Shares the id counter with the authorities, so ids differ across both tables within a test.
    boost::uuids::uuid SeedRevocation(const SeededRevocation& row)
    {
        const auto uuid = boost::uuids::random_generator()();
        Exec(
            {"INSERT INTO tbl_certificate_revocation_list (revocation_id, revocation_uuid, "
             "revocation_comment, "
             "certificate_subject, certificate_issuer, certificate_serial_number, revocation_date, removed, "
             "certificate_issuer_blob, certificate_serial_number_blob) VALUES (" +
             std::to_string(++m_nextId) + ", " + UuidLiteral(uuid) + ", 'revoked', 'CN=Peer', '" +
             row.issuer + "', '" + HexText(row.serialBlob) + "', '" + row.date + "', " +
             (row.removed ? "1" : "0") + ", " + BlobLiteral(row.issuerBlob) + ", " +
             BlobLiteral(row.serialBlob) + ")"});
        if (row.guarded)
            Guard(CCertificateRevocation::kObjectType, uuid);
        return uuid;
    }
    std::shared_ptr<CCertStoreReadMapper> Mapper()
    {
        // The mapper receives a pointer to the fixture's change mapper and must not be used after
        // the test object is gone.
        return std::make_shared<CCertStoreReadMapper>(DatabaseType::MySQL, s_db->Pool(), &changes);
    }

    // Static because the suite's setup and teardown run without a test object; null outside that
    // span.
    static CPooledScratchDatabase* s_db;
    CStaticObjectChangesMapper changes;
    // Rows are read back in the order of their ids (the tables' primary key).
    std::int32_t m_nextId = 1000;
};

inline CPooledScratchDatabase* CertificateDatabaseTest::s_db = nullptr;

}  // namespace Brix::Testing
