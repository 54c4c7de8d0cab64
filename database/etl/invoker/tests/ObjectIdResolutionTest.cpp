// Static-object uuids resolved to their object ids through a session
// temporary table joined with tbl_static_object_ids, on MariaDB.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "database/etl/invoker/MicroservicesETLInvoker.h"
#include "database/etl/invoker/tests/InvokerTestSupport.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETLUtils
{
namespace
{

using UuidToIdMap = CMicroservicesETLInvoker::UuidToIdMap;

// Puts the number in the last group as twelve hex digits: 1000 is 3e8 and gives
// 00000000-0000-0000-0000-0000000003e8. The buffer holds these 36 characters and the closing zero.
std::string UuidOf(int number)
{
    char text[37];
    std::snprintf(text, sizeof text, "00000000-0000-0000-0000-%012x", static_cast<unsigned>(number));
    return text;
}

class ObjectIdResolutionTest : public InvokerDatabaseTest
{
protected:
    // Objects 1000 + i with the uuid of 1000 + i, for i below count.
    void StoreObjects(int count)
    {
        // The count must be at least 1, as the statement would otherwise end after VALUES.
        std::string sql = "INSERT INTO tbl_static_object_ids (object_id, object_uuid) VALUES ";
        for (int i = 0; i < count; ++i)
        {
            const int number = 1000 + i;
            char hex[33];
            // UNHEX takes no dashes, so the same value is written as 32 plain digits, which become
            // the 16 bytes of the uuid.
            std::snprintf(hex, sizeof hex, "%032x", static_cast<unsigned>(number));
            sql += (i == 0 ? "(" : ",(") + std::to_string(number) + ", UNHEX('" + hex + "'))";
        }
        Execute(sql);
    }

    // Every uuid starts with -1, which no stored object has as its id, so an entry that was not
    // resolved stands out.
    UuidToIdMap Unresolved(int count)
    {
        UuidToIdMap ids;
        for (int i = 0; i < count; ++i)
            ids[UuidOf(1000 + i)] = -1;
        return ids;
    }
};

TEST_F(ObjectIdResolutionTest, EveryStoredUuidGetsItsIdWhateverTheStatementSplit)
{
    StoreObjects(600);
    // The counts cover an empty map, a single uuid, and sizes on and around multiples of 250,
    // where an error at the edge of a group would lose or repeat an entry. All 600 objects stay
    // stored, so the size check also shows that uuids nobody asked for are not added.
    for (const int count : {0, 1, 249, 250, 251, 500, 600})
    {
        SCOPED_TRACE(count);
        UuidToIdMap ids = Unresolved(count);
        CMicroservicesETLInvoker::GetObjectIdsFromUuids(*Invoker(), ids);
        ASSERT_EQ(ids.size(), static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(ids.at(UuidOf(1000 + i)), 1000 + i) << i;
    }
}

TEST_F(ObjectIdResolutionTest, UnknownUuidKeepsItsValue)
{
    StoreObjects(1);
    // The uuid of 5 is not among the stored objects. It must stay in the map with -1, and must not
    // stop the other one from being resolved.
    UuidToIdMap ids{{UuidOf(1000), -1}, {UuidOf(5), -1}};
    CMicroservicesETLInvoker::GetObjectIdsFromUuids(*Invoker(), ids);
    EXPECT_EQ(ids, (UuidToIdMap{{UuidOf(1000), 1000}, {UuidOf(5), -1}}));
}

TEST_F(ObjectIdResolutionTest, OtherSpellingsAreFoundUnderTheCanonicalText)
{
    StoreObjects(2);
    const std::string upper = "00000000-0000-0000-0000-0000000003E8";
    // The first key is 1000 in upper-case hex and the second is 1001 in braces. The ids come back
    // under the lower-case dashed text, so the map grows from two entries to four, and the keys
    // given by the caller keep -1.
    UuidToIdMap ids{{upper, -1}, {"{" + UuidOf(1001) + "}", -1}};
    CMicroservicesETLInvoker::GetObjectIdsFromUuids(*Invoker(), ids);
    EXPECT_EQ(ids,
              (UuidToIdMap{
                  {upper, -1}, {"{" + UuidOf(1001) + "}", -1}, {UuidOf(1000), 1000}, {UuidOf(1001), 1001}}));
}

TEST_F(ObjectIdResolutionTest, TextThatIsNoUuidFailsTheCall)
{
    UuidToIdMap ids{{"00000000-0000-0000-0000-00000000zz00", -1}};
    try
    {
        CMicroservicesETLInvoker::GetObjectIdsFromUuids(*Invoker(), ids);
        ADD_FAILURE() << "no error";
    }
    catch (const std::runtime_error& error)
    {
        // The position counts from zero and includes the dashes: the last group starts at 24, and
        // after eight zeros the first z is at 32.
        EXPECT_STREQ(error.what(), "Invalid UUID string at position 32: hex digit expected");
    }
    // Malformed text fails the same way on each attempt, so no retry wait may happen.
    EXPECT_EQ(RetryWaits(), 0);
}

TEST_F(ObjectIdResolutionTest, TwoSpellingsOfOneUuidAreADatabaseError)
{
    StoreObjects(1);
    // As strings the two keys differ, so the map holds both, but they name one uuid. The call must
    // fail without a retry instead of choosing one of them.
    UuidToIdMap ids{{UuidOf(1000), -1}, {"000000000000000000000000000003e8", -1}};
    EXPECT_THROW(CMicroservicesETLInvoker::GetObjectIdsFromUuids(*Invoker(), ids), std::exception);
    EXPECT_EQ(RetryWaits(), 0);
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETLUtils
