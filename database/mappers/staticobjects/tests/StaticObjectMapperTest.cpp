/*
 * Checks how the type of a static object is found from its UUID text. Change rows are first
 * committed through the change log into a scratch MySQL database that the suite shares, and the
 * mapper is then asked through the same pool and change log. One test covers texts that lead to a
 * type, the other covers texts and rows that must end in an exception with an exact message.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <cctype>

#include "DataDefinition/Common/uuid_protobuf.pb.h"
#include "database/mappers/StaticObjectChangesMapper.h"
#include "database/mappers/staticobjects/StaticObjectMapper.h"
#include "database/mappers/staticobjects/tests/StaticObjectsDatabase.h"
#include "database/transactions/TransactionWork.h"

namespace Brix::Testing
{
namespace
{

using Brix::Database::Common::DAL::OdbcOtl::CDatabaseRecord;
using Brix::Database::Common::DAL::OdbcOtl::CTransactionWork;
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
using Brix::Database::Common::DAL::OdbcOtl::Server::CStaticObjectChangesMapper;
using Brix::Database::Common::DAL::OdbcOtl::Server::CStaticObjectMapper;
using ::testing::ThrowsMessage;

Brix::Common::DataDefinition::Common::Uuid UuidMessage(const std::string& text)
{
    Brix::Common::DataDefinition::Common::Uuid message;
    message.set_uuid(text);
    return message;
}

std::string Upper(std::string text)
{
    // The lambda takes an unsigned char because std::toupper has undefined behaviour for negative
    // values, which a plain char can hold.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

class StaticObjectMapperTest : public StaticObjectsDatabaseTest
{
protected:
    /// A new object whose change rows were registered with the type and the
    /// operations, in order, and committed.
    std::string Registered(std::int32_t type, std::initializer_list<std::int32_t> operations)
    {
        CDatabaseRecord record(type);
        record.uuid = boost::uuids::random_generator()();
        CTransactionWork work(DatabaseType::MySQL, s_db->Pool(), "seed", &changes, nullptr);
        // The operations go into one transaction under one UUID, so {1, 3} is an object that was
        // created and then removed.
        for (const std::int32_t operation : operations)
            changes.RegisterChange(work, type, -1, record.uuid, "", operation, record);
        // The lookup goes through the pool and not through this work, so the rows have to be
        // committed before the UUID is handed out.
        work.Commit();
        return boost::uuids::to_string(record.uuid);
    }

    // Declared before the mapper, which keeps working with its address: members are destroyed in
    // reverse order, so the change log outlives the mapper. The mapper's initializer also needs
    // s_db, which the suite's set-up has filled by then.
    CStaticObjectChangesMapper changes;
    CStaticObjectMapper mapper{DatabaseType::MySQL, s_db->Pool(), &changes};
};

TEST_F(StaticObjectMapperTest, AnObjectAnswersTheTypeOfItsChangeRowInAnySpellingAndAfterRemoval)
{
    const std::string group = Registered(10, {1});
    const std::string dynamicGroup = Registered(70, {1, 2});
    const std::string removedGroup = Registered(10, {1, 3});
    const struct
    {
        std::string text;
        std::int32_t type;
    } cases[] = {
        {group, 10},
        {dynamicGroup, 70},
        {removedGroup, 10},
        {Upper(dynamicGroup), 70},
        {"{" + group + "}", 10},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(mapper.GetStaticObjectType("any user", UuidMessage(c.text)), c.type);
    }
}

TEST_F(StaticObjectMapperTest, AnObjectWithoutAValidChangeRowHasNoType)
{
    // The change row exists but holds 9999, so the lookup gets past the unknown case and fails on
    // the type's value instead.
    const std::string invalid = Registered(9999, {1});
    const std::string unknownText = CStaticObjectMapper::kUnknownType;
    const struct
    {
        std::string text;
        std::string error;
    } cases[] = {
        {boost::uuids::to_string(boost::uuids::random_generator()()), unknownText},
        {"", unknownText},
        // Read as 16 bytes 0xFF, which no object has.
        {"not a uuid", unknownText},
        {invalid, "GetObjectType: Type of object with UUID=" + invalid + " is invalid."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_THAT([&] { mapper.GetStaticObjectType("", UuidMessage(c.text)); },
                    ThrowsMessage<std::runtime_error>(c.error));
    }
}

}  // namespace
}  // namespace Brix::Testing
