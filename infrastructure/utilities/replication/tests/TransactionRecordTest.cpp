/*
 * Pins the record's hash text, digest and packed time to literal values, so that a change of
 * format shows up as a failed comparison. The record tests start from the row that MakeChange
 * builds and alter one field where a difference matters. The last test checks the process-wide
 * static-object filter.
 */
#include "infrastructure/utilities/replication/TransactionRecord.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <boost/uuid/string_generator.hpp>

#include "infrastructure/utilities/replication/StaticObjectFilter.h"

namespace Brix::Common::Replication
{
namespace
{

using boost::posix_time::ptime;
using boost::posix_time::time_from_string;
using testing::ThrowsMessage;

// Returns a fresh row on each call, so a test can alter its own without affecting another.
std::shared_ptr<CReplicationStaticObjectChange> MakeChange()
{
    boost::uuids::string_generator uuid;
    auto change = std::make_shared<CReplicationStaticObjectChange>();
    change->object_uuid = uuid("01020304-0506-0708-090a-0b0c0d0e0f10");
    change->transaction_id = 42;
    change->user_uuid = uuid("11111111-1111-1111-1111-111111111111");
    change->issuer_uuid = uuid("22222222-2222-2222-2222-222222222222");
    change->issuer_transaction_id = -7;
    change->created_transaction_id = 9012;
    change->transaction_timestamp = time_from_string("2024-03-15 13:45:07");
    // Half a second later than the transaction time, yet both pack to the same number.
    change->created_timestamp = time_from_string("2024-03-15 13:45:07.500000");
    change->object_version = -1;
    change->object_type = 80;
    change->operation = 0;
    return change;
}

TEST(TransactionRecordTest, PacksDateAndTimeIntoOneNumber)
{
    // From year to second the terms are 2024 + 196608 + 251658240 + 55834574848 + 49478023249920 +
    // 1970324836974592.
    EXPECT_EQ(CTransactionRecord::PackDateTime(time_from_string("2024-03-15 13:45:07")), 2019858946656232u);
}

TEST(TransactionRecordTest, HashIsTheSha256OfTheTenFieldText)
{
    const CTransactionRecord record(MakeChange());
    // sha256sum of the text below; the issuer transaction -7 prints unsigned,
    // the version -1 as the signed low 32 bits.
    EXPECT_EQ(CTransactionRecord::BuildHashText(*MakeChange()),
              "01020304-0506-0708-090a-0b0c0d0e0f1042184467440737095516099012"
              "20198589466562322019858946656232"
              "11111111-1111-1111-1111-11111111111122222222-2222-2222-2222-22222222222280-1");
    EXPECT_EQ(record.GetHash(), "cc3cc105761125d79a210692a5d8aa5e9bafc7d248147c4bd0228eac7c53e9f0");
}

TEST(TransactionRecordTest, MessageCarriesVersionTypeOperationAndHash)
{
    const CTransactionRecord record(MakeChange());
    const auto message = record.ToReplicationMessage();
    // The message keeps the version as unsigned 64 bits, so -1 arrives as the maximum value,
    // unlike the "-1" in the hash text.
    EXPECT_EQ(message.object_version(), 18446744073709551615u);
    EXPECT_EQ(message.object_type(), 80);
    EXPECT_TRUE(message.has_operation()) << "operation 0 is still marked present";
    EXPECT_EQ(message.hash(), record.GetHash());
}

TEST(TransactionRecordTest, HashFollowsEveryFieldButSubSecondTime)
{
    const CTransactionRecord base(MakeChange());
    auto earlier = MakeChange();
    // The fraction is .000001 here against .500000 in the base row; the packed time stops at
    // seconds.
    earlier->created_timestamp = time_from_string("2024-03-15 13:45:07.000001");
    EXPECT_EQ(CTransactionRecord(earlier).GetHash(), base.GetHash());
    auto other = MakeChange();
    other->transaction_id = 43;
    EXPECT_NE(CTransactionRecord(other).GetHash(), base.GetHash());
}

TEST(TransactionRecordTest, TimesThatAreNoDatesAreRefused)
{
    // These ptime values have no calendar date. The exception leaves the record's constructor,
    // since the hash is computed there.
    for (const ptime time : {ptime(boost::posix_time::not_a_date_time), ptime(boost::posix_time::pos_infin),
                             ptime(boost::posix_time::neg_infin)})
    {
        auto change = MakeChange();
        change->transaction_timestamp = time;
        EXPECT_THAT([&] { CTransactionRecord record(change); },
                    ThrowsMessage<std::out_of_range>("Year is out of valid range: 1400..9999"));
    }
}

TEST(StaticObjectFilterTest, RegisteredAndAllowedTypes)
{
    const auto& filter = CStaticObjectFilter::Instance();
    // Types 30 and 71 are registered but not allowed, so they give false; type 11 is not
    // registered, and asking whether it is allowed throws instead.
    EXPECT_FALSE(filter.IsAllowed(30));
    EXPECT_FALSE(filter.IsAllowed(71));
    EXPECT_TRUE(filter.IsAllowed(10));
    EXPECT_FALSE(filter.IsRegistered(11));
    EXPECT_THAT([&] { filter.IsAllowed(11); },
                ThrowsMessage<std::runtime_error>("CStaticObjectFilter: Relation is not registered"));
    EXPECT_EQ(filter.GetTypes(true).size(), 11u);
    EXPECT_EQ(filter.GetTypes(false).size(), 14u);
}

}  // namespace
}  // namespace Brix::Common::Replication
