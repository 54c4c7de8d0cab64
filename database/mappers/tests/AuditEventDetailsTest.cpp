/*
 * Stores and reads back audit details through static calls that work inside a transaction the
 * fixture opens. Each test starts with an emptied details table and one stored client task whose
 * UUID serves as the key. Where the mapper would not write the wanted bytes itself, a test
 * overwrites the stored column directly and then reads through the mapper again. The checks
 * compare serialized messages or look for an empty result.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <boost/uuid/uuid_io.hpp>
#include <chrono>
#include <string>

#include "database/mappers/AuditEventDetails.h"
#include "database/mappers/tests/ChangeLogFixture.h"

// The stored details of audit entries: compressed rows, rows written before
// compression, objects whose type has no details, and rows that would
// inflate beyond any real policy.

namespace Brix::Testing
{
namespace
{

using Brix::Database::Common::DAL::OdbcOtl::Server::CAuditEventDetails;
using Histories = CAuditEventDetails::AuditHistories;

const std::string kUser = "00000000-0000-0000-7002-000000000002";

class AuditEventDetailsTest : public ChangeLogTest
{
protected:
    void SetUp() override
    {
        // The base set-up attaches the listener to the change log, so it runs before the first
        // work that uses that log.
        ChangeLogTest::SetUp();
        // Kept open for the whole test. The pool holds a single connection, so a test must go on
        // using this work and not open a second one beside it.
        m_work = Work();
        m_work->GetConnection().direct_exec("DELETE FROM tbl_audit_event_details");
        // A client task, as the change log knows it.
        CTestObject task;
        task.payload = "task";
        task.Store(*m_work, kUser, -1);
        // Read after the store, because a new record gets its UUID there.
        m_uuid = boost::uuids::to_string(task.uuid);
    }

    static Histories Sample()
    {
        Histories histories;
        auto& event = *histories.mutable_dynamicgrouptemplatechanges()->add_changes();
        event.mutable_changeuuid()->set_uuid("00000000-0000-0000-0c0c-000000000001");
        return histories;
    }
    /// Replaces the stored bytes of the object's row.
    void StoreRaw(const std::string& bytes)
    {
        m_work->GetConnection().direct_exec(("UPDATE tbl_audit_event_details SET event_details = 0x" +
                                             HexText(bytes) + " WHERE object_uuid = " + UuidLiteral(m_uuid))
                                                .c_str());
    }

    std::unique_ptr<CTransactionWork> m_work;
    std::string m_uuid;
};

TEST_F(AuditEventDetailsTest, DetailsAreStoredCompressedAndRowsOfTheUncompressedFormStayReadable)
{
    const auto removed = std::chrono::system_clock::time_point(std::chrono::seconds(1700000000));
    // The removal time ends up in its column as Unix seconds, hence the 1700000000 in the expected
    // row.
    CAuditEventDetails::Update(*m_work, m_uuid, Sample(), removed);
    const std::string serialized = Sample().SerializeAsString();
    // The comparison is done by the database: 0 means that the stored bytes differ from the plain
    // serialized message.
    EXPECT_EQ(Rows(*m_work, "SELECT removal_time, event_details = 0x" + HexText(serialized) +
                                " FROM tbl_audit_event_details WHERE object_uuid = " + UuidLiteral(m_uuid)),
              "1700000000|0");
    auto read = CAuditEventDetails::Get(*m_work, m_uuid);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->SerializeAsString(), serialized);

    // Puts the plain message in place of the compressed one; reading must recognise that form and
    // return the same content.
    StoreRaw(serialized);
    read = CAuditEventDetails::Get(*m_work, m_uuid);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->SerializeAsString(), serialized);
}

TEST_F(AuditEventDetailsTest, AnObjectWithoutDetailsOfItsTypeGetsNone)
{
    const std::string computer = "00000000-0000-0000-0c0c-000000000011";
    m_work->GetConnection().direct_exec(
        ("INSERT INTO tbl_static_object_changes (object_uuid, transaction_id, "
         "object_version, object_type) VALUES (" +
         UuidLiteral(computer) + ", 5, 1, 11)")
            .c_str());
    // The first UUID has a change row of type 11, the second has none. In both cases the update
    // returns quietly without writing, and reading gives an empty result, not an exception.
    for (const std::string& uuid : {computer, std::string("00000000-0000-0000-0c0c-000000000012")})
    {
        CAuditEventDetails::Update(*m_work, uuid, Sample(), std::nullopt);
        EXPECT_EQ(Rows(*m_work, "SELECT COUNT(*) FROM tbl_audit_event_details WHERE object_uuid = " +
                                    UuidLiteral(uuid)),
                  "0");
        EXPECT_FALSE(CAuditEventDetails::Get(*m_work, uuid));
    }
}

TEST_F(AuditEventDetailsTest, ARowThatWouldInflateBeyondAnyPolicyGetsNone)
{
    // Creates the row, since the raw store below is an UPDATE and would change nothing without
    // one.
    CAuditEventDetails::Update(*m_work, m_uuid, Sample(), std::nullopt);
    // A well-formed message of 65 MiB shrinks to about 65 KiB.
    Histories huge = Sample();
    huge.mutable_dynamicgrouptemplatechanges()->mutable_changes(0)->mutable_changeuuid()->set_uuid(
        std::string(65 * 1024 * 1024, 'a'));
    const std::string payload = huge.SerializeAsString();
    // In compress2 the size is both input and output: it goes in as the worst-case capacity of the
    // buffer and comes out as the real length. The buffer is cut to that length before it is
    // stored.
    uLongf size = compressBound(static_cast<uLong>(payload.size()));
    std::string bomb(size, '\0');
    ASSERT_EQ(
        compress2(reinterpret_cast<Bytef*>(bomb.data()), &size,
                  reinterpret_cast<const Bytef*>(payload.data()), static_cast<uLong>(payload.size()), 9),
        Z_OK);
    bomb.resize(size);
    StoreRaw(bomb);
    EXPECT_FALSE(CAuditEventDetails::Get(*m_work, m_uuid));
}

}  // namespace
}  // namespace Brix::Testing
