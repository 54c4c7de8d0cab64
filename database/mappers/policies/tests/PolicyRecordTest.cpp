/*
 * Tests how a policy record is written to and read from its table, and the free functions that
 * compress, size-check and list policies. The fixture's helpers run each step in a transaction of
 * its own, so what one step stores is committed before the next one reads it. The stored form is
 * examined separately from the record by reading the column back as hex and parsing it, and
 * damaged forms are planted by inserting rows directly. The size tests need no table: they call
 * the compression and check functions on messages built in memory.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/uuid/uuid_io.hpp>
#include <functional>
#include <string>
#include <vector>

#include "DataDefinition/StaticObject/staticobjectidentification_proto.pb.h"
#include "database/mappers/policies/PolicyRecord.h"
#include "database/mappers/policies/tests/PoliciesFixture.h"
#include "database/testing/ResultRows.h"
#include "database/testing/ScratchDatabase.h"
#include "database/testing/Statements.h"
#include "database/transactions/TransactionWork.h"
#include "kernel/testing/LocalizedCode.h"

// The policy record against the installed tables: the compressed stored form,
// the load back, removal by mark, the size limit, the refusal of damaged
// stored data and the reads over all policies.

namespace Brix::Testing
{
namespace
{

using Brix::Database::Common::DAL::OdbcOtl::CTransactionWork;
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
using Brix::Database::Common::DAL::OdbcOtl::Server::CheckPolicyDataSize;
using Brix::Database::Common::DAL::OdbcOtl::Server::CompressPolicyData;
using Brix::Database::Common::DAL::OdbcOtl::Server::CPolicyRecord;
using Brix::Database::Common::DAL::OdbcOtl::Server::GetAllPolicyUuids;
using Brix::Database::Common::DAL::OdbcOtl::Server::GetPolicyProducts;
using PolicyData = CPolicyRecord::PolicyData;

// Builds a message in its plain form: neither the compressed flag nor the uncompressed size is set
// here.
PolicyData Data(const std::string& bytes, const std::string& product = "firewall")
{
    PolicyData data;
    data.set_data(bytes);
    data.set_product(product);
    return data;
}

/// Bytes that compress well but are not a single repeated value.
std::string PatternBytes(std::size_t size)
{
    std::string bytes(size, '\0');
    // Within a block of 1024 bytes the values repeat every 251 positions, and each new block is
    // shifted by one. Position 1 gives 7, position 36 gives 252 % 251 = 1, and position 1024 gives
    // 7169 % 251 = 141, where it would be 140 without the shift.
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 1024) % 251);
    return bytes;
}

// Adds helpers that store, load and plant policy rows. StoreNew and Loaded go through the record's
// own code, while InsertRawRow and StoredData go around it, so a test can check one side against
// the other.
class CPolicyRecordTest : public CPoliciesMapperTest
{
protected:
    // Runs the body in a new transaction. Commit is reached only if the body does not throw; reads
    // pass false and let the work end uncommitted.
    void InWork(const std::function<void(CTransactionWork&)>& body, bool commit = true)
    {
        CTransactionWork work(DatabaseType::MySQL, s_db->Pool(), "CPolicyRecordTest", m_changes.get(),
                              nullptr);
        body(work);
        if (commit)
            work.Commit();
    }

    /// Stores a new policy and answers its uuid text.
    std::string StoreNew(CPolicyRecord record)
    {
        // The record is a copy, so the caller's object is not changed by the store. The returned
        // uuid is the caller's link to the new row.
        InWork([&](CTransactionWork& work) { record.Store(work, kPoliciesAdmin, -1); });
        return boost::uuids::to_string(record.uuid);
    }

    // Loads in an uncommitted work. A failed load is reported but does not stop the test, and the
    // caller then gets a default record.
    CPolicyRecord Loaded(const std::string& uuid, bool includeRemoved = false)
    {
        CPolicyRecord record;
        InWork([&](CTransactionWork& work) { EXPECT_TRUE(record.Load(work, uuid, includeRemoved)) << uuid; },
               false);
        return record;
    }

    /// A policy row with the given stored policy data, written past the record.
    void InsertRawRow(int id, const std::string& uuid, const std::string& storedBytes)
    {
        // Nothing is compressed or size-checked on this path, which is what allows unreadable
        // content into the column. Empty bytes are written as '' instead of as a hex literal.
        ExecuteOn(s_db->Cs(),
                  "INSERT INTO tbl_policies (policy_id, policy_uuid, policy_name, policy_product, removed, "
                  "is_locked, envelope_for, policy_data) VALUES (" +
                      std::to_string(id) + ", " + Bytes(uuid) + ", 'raw', 'p', 0, 0, 0, " +
                      (storedBytes.empty() ? std::string("''") : "X'" + HexText(storedBytes) + "'") + ")");
        std::vector<std::string> statements;
        // The policy also gets its static object rows under the same uuid and id, next to the row
        // in tbl_policies.
        AddStaticObjectRows(statements, uuid, id, 80, kPoliciesSeedGuard);
        ExecuteStatements(s_db->Cs(), statements);
    }
    /// The stored policy data of the row, parsed.
    static PolicyData StoredData(const std::string& uuid)
    {
        // The column is binary and Committed answers text, so the value travels as hex: each pair
        // of digits becomes one byte, for example 0A becomes 10.
        const std::string hex =
            Committed("SELECT HEX(policy_data) FROM tbl_policies WHERE policy_uuid = " + Bytes(uuid));
        std::string bytes;
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
            bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        PolicyData stored;
        EXPECT_TRUE(stored.ParseFromString(bytes)) << uuid;
        return stored;
    }
};

// Follows one policy through both forms: compressed with its original size in the table, plain
// again in the loaded record.
TEST_F(CPolicyRecordTest, AOneMebibytePolicyIsStoredCompressedAndLoadsBackWhole)
{
    const std::string bytes = PatternBytes(1 << 20);
    CPolicyRecord record("Office rules", "for the office", Data(bytes), 1);
    // Set after construction because the constructor call above does not take it; the table and
    // the loaded record must both show it.
    record.envelopeFor = 1;
    const std::string uuid = StoreNew(record);

    const PolicyData stored = StoredData(uuid);
    EXPECT_TRUE(stored.compressed());
    EXPECT_EQ(stored.uncompressed_data_size(), 1 << 20);
    // The 1048576 bytes must shrink to fewer than 262144, so the flag alone is not taken as proof
    // of compression.
    EXPECT_LT(stored.data().size(), bytes.size() / 4);
    // The last column tests policy_id > 0 instead of a value, since the id is assigned during the
    // store and not known here.
    EXPECT_EQ(
        Committed("SELECT CONCAT(policy_name, '|', policy_description, '|', policy_product, '|', removed, "
                  "'|', is_locked, '|', envelope_for, '|', policy_id > 0) FROM tbl_policies"),
        "Office rules|for the office|firewall|0|1|1|1");

    const CPolicyRecord loaded = Loaded(uuid);
    EXPECT_EQ(loaded.name, "Office rules");
    EXPECT_EQ(loaded.description, "for the office");
    // Compared with == inside EXPECT_TRUE so that a mismatch does not print a mebibyte of data.
    EXPECT_TRUE(loaded.policyData.data() == bytes);
    EXPECT_EQ(loaded.policyData.product(), "firewall");
    // After a load both fields are present but reset to false and 0. Presence is asserted
    // separately because reading an unset field could give the same values.
    ASSERT_TRUE(loaded.policyData.has_compressed());
    EXPECT_FALSE(loaded.policyData.compressed());
    ASSERT_TRUE(loaded.policyData.has_uncompressed_data_size());
    EXPECT_EQ(loaded.policyData.uncompressed_data_size(), 0);
    EXPECT_TRUE(loaded.isLocked);
    EXPECT_EQ(loaded.envelopeFor, 1);
    // The kind given to the constructor was 1, yet the loaded record answers -1; of that argument,
    // the lock is what comes back from the table.
    EXPECT_EQ(loaded.GetKind(), -1);
}

// Empty data takes the same path as any other: it is compressed and flagged, with an uncompressed
// size of 0. The lock is checked for the kinds -1, 0 and 1.
TEST_F(CPolicyRecordTest, EmptyDataRoundTripsAndOnlyKindOneLocks)
{
    const std::string uuid = StoreNew(CPolicyRecord("Empty", "", Data(""), 0));
    const PolicyData stored = StoredData(uuid);
    EXPECT_TRUE(stored.compressed());
    EXPECT_EQ(stored.uncompressed_data_size(), 0);
    EXPECT_FALSE(stored.data().empty());  // the zlib stream of no bytes
    const CPolicyRecord loaded = Loaded(uuid);
    EXPECT_EQ(loaded.policyData.data(), "");
    EXPECT_FALSE(loaded.isLocked);
    // The lock is decided in the constructor, so no store is needed to see it.
    EXPECT_FALSE(CPolicyRecord("n", "", Data(""), -1).isLocked);
    EXPECT_TRUE(CPolicyRecord("n", "", Data(""), 1).isLocked);
}

// Removal is a second store of the loaded record with its mark set. The row stays, but its data
// and product are emptied.
TEST_F(CPolicyRecordTest, ARemovedPolicyKeepsItsRowWithoutDataOrProduct)
{
    const std::string uuid = StoreNew(CPolicyRecord("Gone", "", Data("settings"), -1));
    CPolicyRecord record = Loaded(uuid);
    record.removed = true;
    InWork([&](CTransactionWork& work) { record.Store(work, kPoliciesAdmin, -1); });

    // IFNULL keeps a NULL product visible; CONCAT would otherwise turn the whole result into NULL.
    // The expected text ends after the bar, so the product is an empty string.
    EXPECT_EQ(Committed("SELECT CONCAT(removed, '|', IFNULL(policy_product, 'NULL')) FROM tbl_policies"),
              "1|");
    EXPECT_EQ(StoredData(uuid).uncompressed_data_size(), 0);
    // Without the third argument a removed row counts as not found; Loaded with true below asks
    // for it explicitly.
    CPolicyRecord hidden;
    InWork([&](CTransactionWork& work) { EXPECT_FALSE(hidden.Load(work, uuid)); }, false);
    const CPolicyRecord removed = Loaded(uuid, true);
    EXPECT_TRUE(removed.removed);
    EXPECT_EQ(removed.policyData.data(), "");
}

// A missing row is answered with false, not with an exception, and the values the record already
// had survive.
TEST_F(CPolicyRecordTest, AnUnknownUuidLoadsNothingAndLeavesTheRecord)
{
    CPolicyRecord record("Kept", "", Data("x"), -1);
    InWork([&](CTransactionWork& work) { EXPECT_FALSE(record.Load(work, PoliciesUuid(777))); }, false);
    EXPECT_EQ(record.name, "Kept");
    EXPECT_EQ(record.policyData.data(), "x");
}

// Builds a message whose serialized size is exactly the limit, then adds one byte. The limit
// applies to the whole message, not just to its data field.
TEST_F(CPolicyRecordTest, TheStoredSizeLimitAcceptsItsBoundAndRefusesOneByteMore)
{
    PolicyData stored = Data("", "p");
    // Marked as compressed with an uncompressed size of 1, so that only the stored size can cause
    // a refusal.
    stored.set_compressed(true);
    stored.set_uncompressed_data_size(1);
    // The length prefix of the data takes four bytes for any size near the bound.
    stored.set_data(std::string(CPolicyRecord::kMaxStoredPolicySize - 64, 'a'));
    // What remains after subtracting the data length is the cost of the other fields, the tags and
    // the length prefix. Shortening the data by that amount brings the total to 31457280 bytes.
    // This holds only while the prefix keeps its width: four bytes cover lengths from 2097152 to
    // 268435455.
    const auto overhead =
        static_cast<std::int64_t>(stored.ByteSizeLong()) - (CPolicyRecord::kMaxStoredPolicySize - 64);
    stored.set_data(std::string(CPolicyRecord::kMaxStoredPolicySize - overhead, 'a'));
    ASSERT_EQ(static_cast<std::int64_t>(stored.ByteSizeLong()), CPolicyRecord::kMaxStoredPolicySize);
    EXPECT_EQ(FailureText([&] { CheckPolicyDataSize(stored); }), "");
    // Lengthens the data by one byte within the same prefix width, so the total is one over the
    // limit.
    stored.mutable_data()->push_back('a');
    EXPECT_EQ(FailureText([&] { CheckPolicyDataSize(stored); }),
              "The policy is too large to store, max size is 31457280 bytes (0x10000c000)");
    // Data that arrives compressed is taken as it is.
    EXPECT_EQ(CompressPolicyData(stored).data().size(), stored.data().size());
}

// The limit also applies to the uncompressed size. Repeated bytes compress to very little, so the
// stored size alone would let this policy through.
TEST_F(CPolicyRecordTest, DataThatCompressesBelowTheLimitButCouldNotBeReadBackIsRefused)
{
    const PolicyData large =
        CompressPolicyData(Data(std::string(CPolicyRecord::kMaxStoredPolicySize + 1, 'a')));
    // Makes sure the refusal below cannot come from the stored size.
    ASSERT_LT(static_cast<std::int64_t>(large.ByteSizeLong()), CPolicyRecord::kMaxStoredPolicySize);
    EXPECT_EQ(FailureText([&] { CheckPolicyDataSize(large); }),
              "The policy is too large to store, max size is 31457280 bytes (0x10000c000)");
    // Exactly the limit is still accepted, so the bound is inclusive for the uncompressed size
    // too.
    const PolicyData bound = CompressPolicyData(Data(std::string(CPolicyRecord::kMaxStoredPolicySize, 'a')));
    EXPECT_EQ(FailureText([&] { CheckPolicyDataSize(bound); }), "");
}

// Every kind of damage must end in the same message with the policy's uuid, and must leave the
// record being loaded untouched.
TEST_F(CPolicyRecordTest, DamagedStoredDataEndsTheLoadNamingThePolicy)
{
    const PolicyData good = CompressPolicyData(Data(PatternBytes(4096)));
    // Each variant starts from a fresh copy of the sound message and changes one field, so a
    // failure points to that field alone.
    auto variant = [&](const std::function<void(PolicyData&)>& change)
    {
        PolicyData data = good;
        change(data);
        return data.SerializeAsString();
    };
    struct Case
    {
        const char* what;
        std::string stored;
    };
    // The sound message holds 4096 bytes, which makes 100 too small and 5000 too large. The size
    // 0x7fffffff is 2147483647, far over the limit of 31457280.
    const std::vector<Case> cases{
        {"bytes that are no message", "\xff\xff\xff\xff"},
        {"a message without its required fields", std::string()},
        {"a negative size", variant([](PolicyData& d) { d.set_uncompressed_data_size(-1); })},
        {"a size over the limit", variant([](PolicyData& d) { d.set_uncompressed_data_size(0x7fffffff); })},
        {"a size smaller than the data", variant([](PolicyData& d) { d.set_uncompressed_data_size(100); })},
        {"a size larger than the data", variant([](PolicyData& d) { d.set_uncompressed_data_size(5000); })},
        {"no zlib stream", variant([](PolicyData& d) { d.set_data("not zlib at all"); })},
    };
    int id = 500;
    for (const Case& c : cases)
    {
        const std::string uuid = PoliciesUuid(id);
        // The uuid was derived from the id before the increment, so row id and uuid belong
        // together and every case gets its own row.
        InsertRawRow(id++, uuid, c.stored);
        CPolicyRecord record;
        std::string failure;
        InWork([&](CTransactionWork& work) { failure = FailureText([&] { record.Load(work, uuid); }); },
               false);
        EXPECT_EQ(failure, "CPolicyRecord: stored policy data of " + uuid + " is damaged") << c.what;
        // The planted row is named raw; an empty name shows that nothing was copied into the
        // record before the damage was found.
        EXPECT_EQ(record.name, "") << c.what;
    }
    // A sound row beside the damaged ones still loads.
    const std::string sound = StoreNew(CPolicyRecord("Sound", "", Data("abc"), -1));
    EXPECT_EQ(Loaded(sound).policyData.data(), "abc");
}

// Checks the two reads that work on many policies at once, with one removed policy present: the
// uuid list leaves it out, while the product lookup still finds its row.
TEST_F(CPolicyRecordTest, TheTableWideReadsAnswerUuidsAndProductsInOrder)
{
    const std::string first = StoreNew(CPolicyRecord("One", "", Data("1", "antivirus"), -1));
    const std::string second = StoreNew(CPolicyRecord("Two", "", Data("2", "firewall"), -1));
    CPolicyRecord removed = Loaded(StoreNew(CPolicyRecord("Three", "", Data("3", "updates"), -1)));
    removed.removed = true;
    InWork([&](CTransactionWork& work) { removed.Store(work, kPoliciesAdmin, -1); });
    const std::string third = boost::uuids::to_string(removed.uuid);

    // The leftover element must be gone afterwards, so the function replaces the content of the
    // vector and does not append to it.
    std::vector<std::string> uuids{"stale"};
    InWork([&](CTransactionWork& work) { GetAllPolicyUuids(work, uuids); }, false);
    std::sort(uuids.begin(), uuids.end());
    std::vector<std::string> expected{first, second};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(uuids, expected);

    // The lookup must accept uuids in braces and without dashes. Asking for the second policy
    // first shows that products come back in the order of the request.
    std::string braced = "{" + second + "}";
    std::string undashed = first;
    undashed.erase(std::remove(undashed.begin(), undashed.end(), '-'), undashed.end());
    InWork(
        [&](CTransactionWork& work)
        {
            EXPECT_TRUE(GetPolicyProducts(work, {}).empty());
            // A removed policy's product was emptied with its data.
            EXPECT_EQ(GetPolicyProducts(work, {braced, undashed, third}),
                      (std::vector<std::string>{"firewall", "antivirus", ""}));
            // One unknown uuid fails the whole lookup, and the message lists only the missing one,
            // not the two that were found.
            EXPECT_EQ(FailureText(
                          [&] {
                              GetPolicyProducts(work, {first, second, PoliciesUuid(888)});
                          }),
                      "Not all policies were found: " + PoliciesUuid(888));
        },
        false);
}

}  // namespace
}  // namespace Brix::Testing
