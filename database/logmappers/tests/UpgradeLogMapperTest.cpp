/*
 * Checks the upgrade log mapper against a fixture database of 50 event rows. CNamingPool wraps the
 * fixture's pool and notes the name passed to each Acquire, so the tests can tell which
 * transactions a mapper call opened and whether it opened one at all. Select builds the JSON
 * statements that the test class registers per log type and kind; the mapper finds its SQL through
 * that schema. One test covers successful reads and their transaction names, the other the errors
 * for missing rows and unsuitable log types.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>

#include "database/cleanup/ConditionFromText.h"
#include "database/interfaces/ConnectionPool.h"
#include "database/logmappers/FuncBuilders.h"
#include "database/logmappers/SelectObjectSerializable.h"
#include "database/logmappers/UpgradeLogMapper.h"
#include "database/logmappers/tests/LogFixture.h"
#include "database/logs/LogTypeRegistry.h"

namespace
{
using namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers;
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
using Brix::Database::Common::DAL::OdbcOtl::Server::Cleanup::MakeConditionFromText;
using Brix::Testing::CJsonReadSchema;
using Brix::Testing::CLogFixture;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The last test expects this number in an error text, so the two have to change together.
constexpr std::int32_t kDeltaType = 95;
constexpr std::int32_t kEventType = CLogFixture::kLogType;

// The pool of the fixture, noting the name of every transaction it serves.
class CNamingPool : public Brix::Database::Common::IConnectionPool
{
public:
    explicit CNamingPool(std::shared_ptr<Brix::Database::Common::IConnectionPool> pool)
        : m_pool(std::move(pool))
    {
    }

    // The name is noted before the call is passed on, so an Acquire that throws is still listed.
    // The lock ends with the inner block: a wait for a free connection doesn't hold m_mutex.
    std::shared_ptr<Brix::Common::Database::IConnectionSmartPtr> Acquire(int timeoutSeconds,
                                                                         const std::string& name) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_names.push_back(name);
        }
        return m_pool->Acquire(timeoutSeconds, name);
    }
    void Release(const std::shared_ptr<Brix::Database::Common::CConnectionResource>& connection) override
    {
        m_pool->Release(connection);
    }
    void SetQosReportInterval(int seconds) override { m_pool->SetQosReportInterval(seconds); }
    std::shared_ptr<Brix::Database::Common::IQosConnectionPoolInterceptor> GetQosInterceptor() override
    {
        return m_pool->GetQosInterceptor();
    }
    void SetQosInterceptor(
        const std::shared_ptr<Brix::Database::Common::IQosInterceptor>& interceptor) override
    {
        m_pool->SetQosInterceptor(interceptor);
    }
    void SetQosAdviceMethodIdentifier(
        const std::shared_ptr<Brix::Database::Common::IQosAdviceMethodIdentifier>& identifier) override
    {
        m_pool->SetQosAdviceMethodIdentifier(identifier);
    }
    std::shared_ptr<Brix::Database::Common::IQosAdviceMethodIdentifier> GetQosAdviceMethodIdentifier()
        override
    {
        return m_pool->GetQosAdviceMethodIdentifier();
    }

    // Empties the list as it returns it, so a check sees only the names noted since the previous
    // call.
    std::vector<std::string> TakeNames()
    {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_names, {});
    }

private:
    std::shared_ptr<Brix::Database::Common::IConnectionPool> m_pool;
    std::mutex m_mutex;
    std::vector<std::string> m_names;
};

// A select over the fixture's event table with the given condition, order and limit.
std::string Select(const std::string& where, const std::vector<std::string>& order = {"A.CSN"},
                   const std::string& limit = "")
{
    // The statement is only turned into JSON here and reads no rows itself.
    CSelectObjectSerializable select{CSelectObjectSerializable::RowCreator()};
    select.SetTable("tblf_fixture_event", "A");
    select.AddSelect("A.CSN", BuildSetPrimaryKeyCall());
    select.AddSelect("A.sequence_no", BuildSetSequenceNoCall());
    select.AddSelect("A.label", BuildAddSymbolStringCall(CLogFixture::Label));
    // The label is selected twice, as a symbol and as a length, while the payload is selected by
    // length alone. That lets one column list serve both the Read and the RowLength kind.
    select.AddSelectLength("A.label", "label", BuildAddColumnLengthCall());
    select.AddSelectLength("A.payload", "payload", BuildAddColumnLengthCall());
    if (!where.empty())
        select.SetWhere(MakeConditionFromText(where));
    select.SetOrder(order);
    if (!limit.empty())
        select.SetLimit(limit);
    return select.ToJson();
}

class UpgradeLogMapperTest : public ::testing::Test
{
protected:
    // Event logs get Read, RowLength, ByPrimary and TopOffset statements; the delta type gets only
    // StateByUuid and TopOffset. The tests depend on these gaps, for instance on the delta type
    // having no Read statement.
    UpgradeLogMapperTest()
        : fixture(50),
          pool(std::make_shared<CNamingPool>(fixture.Pool())),
          schema(std::make_shared<CJsonReadSchema>()),
          mapper(pool, DatabaseType::MySQL, schema)
    {
        // :p1 is an exclusive lower bound and :p2 the row limit, so start 10 with limit 10 yields
        // rows 11 to 20.
        schema->Set(kEventType, CJsonReadSchema::Kind::Read,
                    Select("A.CSN>:p1<bigint>", {"A.CSN"}, ":p2<bigint>"));
        schema->Set(kEventType, CJsonReadSchema::Kind::RowLength,
                    Select("A.CSN>:p1<bigint>", {"A.CSN"}, ":p2<bigint>"));
        schema->Set(kEventType, CJsonReadSchema::Kind::ByPrimary, Select("A.CSN=:p1<bigint>"));
        // The uuid is compared with the label column, which is why the tests look up a state by a
        // label such as "L8".
        schema->Set(kDeltaType, CJsonReadSchema::Kind::StateByUuid, Select("A.label=:p1<char[64]>"));
        // Descending order with limit 1 leaves just the row with the highest CSN.
        schema->Set(kEventType, CJsonReadSchema::Kind::TopOffset, Select("", {"A.CSN DESC"}, "1"));
        // No row has a negative CSN, so this statement finds nothing and the top offset of the
        // delta type is expected to be 0.
        schema->Set(kDeltaType, CJsonReadSchema::Kind::TopOffset, Select("A.CSN<0", {"A.CSN DESC"}, "1"));
    }

    // Declaration order matters: pool is built from fixture, and mapper from pool and schema.
    // Destruction runs in reverse, so the mapper goes first.
    CLogFixture fixture;
    std::shared_ptr<CNamingPool> pool;
    std::shared_ptr<CJsonReadSchema> schema;
    CUpgradeLogMapper mapper;
};

TEST_F(UpgradeLogMapperTest, ReadsRunInTheirNamedTransactions)
{
    EXPECT_EQ(mapper.GetMapperType(), 301);
    EXPECT_EQ(mapper.GetReadDataSchema(), schema);

    const auto rows = mapper.ReadData(10, 10, kEventType, schema);
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows.front().primaryKey, 11);
    // Row 13's label is NULL and counts 0.
    const auto lengths = mapper.ReadRowDataLengths(11, 2, kEventType, schema);
    ASSERT_EQ(lengths.size(), 2u);
    // Reading after 11 starts at row 12, whose label "L12" adds 3 to the payload size.
    EXPECT_EQ(lengths[0].length, 3 + static_cast<std::int64_t>(CLogFixture::kPayloadSize));
    EXPECT_EQ(lengths[1].length, static_cast<std::int64_t>(CLogFixture::kPayloadSize));
    EXPECT_EQ(mapper.GetTopOffset(kEventType), 50);
    EXPECT_EQ(mapper.GetTopOffset(kDeltaType), 0);

    const auto [metadata, symbols] = mapper.FetchLogByPrimary(7, kEventType);
    EXPECT_EQ(metadata->GetLogType(), kEventType);
    EXPECT_EQ(metadata->GetSequenceNo(), 1000007);
    EXPECT_EQ(symbols->GetString(CLogFixture::Label), "L7");

    Brix::Common::DataDefinition::Common::Uuid uuid;
    uuid.set_uuid("L8");
    const auto state = mapper.GetStateByUUID(kDeltaType, uuid);
    ASSERT_EQ(state->GetSize(), 1u);
    EXPECT_EQ(state->GetRow(0)->GetString(CLogFixture::Label), "L8");
    // An unknown uuid gives an empty container, unlike an unknown primary key, which throws.
    uuid.set_uuid("none");
    EXPECT_EQ(mapper.GetStateByUUID(kDeltaType, uuid)->GetSize(), 0u);

    // The names appear in call order, one per call, including the lookup that found nothing.
    // ElementsAre also fails on an additional transaction.
    EXPECT_THAT(pool->TakeNames(),
                ElementsAre("CUpgradeLogMapper::ReadData", "CUpgradeLogMapper::ReadRowDataLengths",
                            "CUpgradeLogMapper::GetTopOffset", "CUpgradeLogMapper::GetTopOffset",
                            "CLogMapper::FetchLogByPrimary", "CLogMapper::GetStateByUUID",
                            "CLogMapper::GetStateByUUID"));
}

TEST_F(UpgradeLogMapperTest, MissingRecordsAndNonDeltaStatesFail)
{
    // Row 51 lies just past the fixture's 50 rows. The noted name shows that a transaction was
    // opened before the miss was reported.
    EXPECT_THAT(
        [&] { mapper.FetchLogByPrimary(51, kEventType); },
        ::testing::ThrowsMessage<std::out_of_range>("The message with the specified id does not exist"));
    EXPECT_THAT(pool->TakeNames(), ElementsAre("CLogMapper::FetchLogByPrimary"));

    Brix::Common::DataDefinition::Common::Uuid uuid;
    uuid.set_uuid("L8");
    EXPECT_THAT([&] { mapper.GetStateByUUID(kEventType, uuid); },
                ::testing::ThrowsMessage<std::runtime_error>(
                    "CLogMapper::GetStateByUUID: state is available only for delta logs"));
    // The log type is rejected before a transaction is opened, so no name was noted.
    EXPECT_THAT(pool->TakeNames(), IsEmpty());

    EXPECT_THAT(
        [&] { mapper.ReadData(0, 1, kDeltaType, schema); },
        ::testing::ThrowsMessage<std::runtime_error>("Cannot find read data factory for logtype: 95"));
}

}  // namespace
