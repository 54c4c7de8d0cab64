#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "database/connection/MSSQLOtlConnectionResource.h"
#include "database/engines/DBBuilders.h"
#include "database/engines/tests/EngineTestSupport.h"
#include "database/mappers/KeyValueAccessMapper.h"
#include "database/mappers/WakeUpMapper.h"
#include "database/routines/RoutineScripts.h"
#include "database/transactions/TransactionManagerOtl.h"

namespace
{
using Brix::Common::Database::MapperType;
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
using Brix::Testing::CBuiltDatabase;
using Brix::Testing::QueryText;
using ::testing::ThrowsMessage;

TEST(DBBuilderTest, EngineBuildersDifferInTypeResourceAndPoolMapper)
{
    Brix::Database::DALOdbcOtlMySQL::Server::CDBBuilder mysql;
    Brix::Database::DALOdbcOtlMSSQL::Server::CDBBuilder mssql;
    EXPECT_EQ(mysql.GetDatabaseType(), DatabaseType::MySQL);
    EXPECT_EQ(mssql.GetDatabaseType(), DatabaseType::MSSQL);
    EXPECT_EQ(mysql.GetConnectionCreator(), nullptr);
    EXPECT_NE(
        std::dynamic_pointer_cast<Brix::Database::DALOdbcOtlMySQL::Common::COtlMySQLConnectionPoolMapper>(
            mysql.GetMapper(MapperType::ConnectionPoolMapper)),
        nullptr);
    EXPECT_NE(
        std::dynamic_pointer_cast<Brix::Database::DALOdbcOtlMSSQL::Common::COtlMSSQLConnectionPoolMapper>(
            mssql.GetMapper(MapperType::ConnectionPoolMapper)),
        nullptr);
    const auto first = mssql.CreateConnectionResource();
    EXPECT_NE(std::dynamic_pointer_cast<Brix::Database::DALOdbcOtlMSSQL::Common::CMSSQLOtlConnectionResource>(
                  first),
              nullptr);
    EXPECT_NE(first, mssql.CreateConnectionResource());
    EXPECT_EQ(std::dynamic_pointer_cast<Brix::Database::DALOdbcOtlMSSQL::Common::CMSSQLOtlConnectionResource>(
                  mysql.CreateConnectionResource()),
              nullptr);
    // The SQL Server setupper is made with the data-layer type 1 and its own script.
    const auto setupper = mssql.CreateDBSetupper(nullptr, {}, {}, {});
    EXPECT_EQ(setupper->GetMapperType(), 320);
    EXPECT_EQ(setupper->GetSchemaCode(), Brix::Database::Routines::GetMsSqlRoutineScript());
    EXPECT_EQ(setupper->GetDatabaseVersion(), 13104);
}

TEST(DBBuilderTest, LookupsOfUnknownAndUnclonableTypesFail)
{
    Brix::Database::DALOdbcOtlMySQL::Server::CDBBuilder builder;
    EXPECT_THAT([&] { builder.GetMapper(static_cast<MapperType>(7)); },
                ThrowsMessage<std::runtime_error>("Unable to find mapper. Mapper Type: 7"));
    EXPECT_THAT([&] { builder.CloneMapper(static_cast<MapperType>(318)); },
                ThrowsMessage<std::runtime_error>("Unable to find mapper. Mapper Type: 318"));
    EXPECT_THAT([&] { builder.CloneMapper(MapperType::ConnectionPoolMapper); },
                ThrowsMessage<std::runtime_error>("The mapper is not clonable!"));
}

TEST(DBBuilderTest, CreateMappersFilesTheMapperSetAndTheSetupper)
{
    CBuiltDatabase db("brixbuilder_set");
    ASSERT_NE(db.setupper, nullptr);
    auto manager = std::dynamic_pointer_cast<Brix::Database::Common::DAL::OdbcOtl::CTransactionManagerOtl>(
        db.transactionManager);
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->GetDatabaseType(), DatabaseType::MySQL);
    EXPECT_FALSE(manager->GetOption());
    const auto keyValue =
        std::dynamic_pointer_cast<Brix::Database::Common::DAL::OdbcOtl::Server::CKeyValueAccessMapper>(
            db.builder->GetMapper(MapperType::KeyValueAccessMapper));
    ASSERT_NE(keyValue, nullptr);
    EXPECT_EQ(keyValue->GetDatabaseType(), 0);
    EXPECT_EQ(keyValue->GetPool(), db.pool);
    EXPECT_EQ(db.builder->GetFiledTypes(), (std::vector<std::int32_t>{2, 301, 303, 308, 320, 334, 335}));
    // A second run keeps the mappers of the first.
    const auto wakeUp = db.builder->GetMapper(MapperType::WakeUpMapper);
    std::shared_ptr<Brix::Common::Database::ITransactionManager> second;
    db.builder->CreateMappers(db.pool, second, nullptr);
    EXPECT_EQ(db.builder->GetMapper(MapperType::WakeUpMapper), wakeUp);
}

TEST(DBBuilderTest, WakeUpCountersAreStoredPerUuid)
{
    CBuiltDatabase db("brixbuilder_wakeup");
    const auto mapper = std::dynamic_pointer_cast<Brix::Common::Database::IWakeUpMapper>(
        db.builder->GetMapper(MapperType::WakeUpMapper));
    ASSERT_NE(mapper, nullptr);
    EXPECT_EQ(mapper->GetMapperType(), 303);
    EXPECT_EQ(mapper->GetCounter("00000000-0000-0000-7002-000000000001"), -1);
    mapper->SetCounter("00000000-0000-0000-7002-000000000001", 5);
    EXPECT_EQ(mapper->GetCounter("00000000-0000-0000-7002-000000000001"), 5);
    mapper->SetCounter("{00000000-0000-0000-7002-000000000001}", 6);
    EXPECT_EQ(mapper->GetCounter("00000000000000007002000000000001"), 6);
    EXPECT_EQ(QueryText(db.Cs(), "SELECT CAST(COUNT(*) AS CHAR) FROM tbl_wakeup"), "1");
    EXPECT_THROW(mapper->GetCounter("not-a-uuid"), std::runtime_error);
    EXPECT_THROW(mapper->SetCounter("0000", 1), std::runtime_error);
    EXPECT_EQ(QueryText(db.Cs(), "SELECT CAST(COUNT(*) AS CHAR) FROM tbl_wakeup"), "1");
}

}  // namespace
