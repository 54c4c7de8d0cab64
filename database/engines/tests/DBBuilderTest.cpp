/*
 * Checks how the engine builders assemble their mappers: which type numbers are filed, which
 * objects the mappers share, and which mappers are subscribed to static-object changes. The usual
 * path is CreateMappers, then GetMapper by type, then a dynamic cast to the interface or class
 * expected there, and often a look into the listener list of the builder's change mapper. Tests
 * that construct a builder directly pass a null pool and look at the wiring alone. Tests that use
 * CBuiltDatabase have a pool as well, and two of them write rows and read them back. Small builder
 * and mapper subclasses replace single steps, so that a failure or a handed-over object can be
 * observed.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/uuid/uuid_io.hpp>

#include "database/automation/ActionsManagementMapper.h"
#include "database/automation/ActionsMapperServerTasks.h"
#include "database/automation/AutomationClientTriggerTargetTrackerMapper.h"
#include "database/automation/AutomationMapperGeneric.h"
#include "database/connection/MSSQLOtlConnectionResource.h"
#include "database/datastorage/DGMemStorageMapper.h"
#include "database/encryption/EncryptionRecoveryDataManagementMapper.h"
#include "database/engines/DBBuilders.h"
#include "database/engines/DatabaseSetup.h"
#include "database/engines/tests/EngineTestSupport.h"
#include "database/etl/LogsETLMapper.h"
#include "database/etl/interfaces/ETLMappers.h"
#include "database/etl/mappers/ETLClientTriggerManagerMapper.h"
#include "database/etl/mappers/clienttasks/ClientTasksAggregateMapper.h"
#include "database/etl/mappers/clienttasks/ETLClientTasksPlanMapper.h"
#include "database/etl/mappers/interfaces/ETLClientTriggerMapper.h"
#include "database/etl/mappers/interfaces/LogProcessingMapper.h"
#include "database/etl/mappers/interfaces/MuteFromORVATHToBRIXMapper.h"
#include "database/etl/plugins/ProcessDGTLogsToStorage.h"
#include "database/groups/GroupevalManagementMapper.h"
#include "database/groups/InitialStaticGroupTokenMapper.h"
#include "database/groups/StaticGroupsManagementMapper.h"
#include "database/hierarchy/HierarchyMap.h"
#include "database/mappers/KeyValueAccessMapper.h"
#include "database/mappers/StaticObjectChangesMapper.h"
#include "database/mappers/WakeUpMapper.h"
#include "database/mappers/automation/MapperOperation.h"
#include "database/mappers/automation/ServerTaskRecord.h"
#include "database/mappers/interfaces/EventLogWriterMapper.h"
#include "database/mappers/policies/PoliciesManagementMapper.h"
#include "database/mappers/securitymanagement/SecurityManagementMapper.h"
#include "database/mappers/staticobjects/StaticObjectChangesTestMapper.h"
#include "database/mappers/staticobjects/StaticObjectMapper.h"
#include "database/mappers/usergroups/UserGroupsManagementMapper.h"
#include "database/policies/ExclusionsManagementMapper.h"
#include "database/pool/ConnectionPoolMapper.h"
#include "database/routines/RoutineScripts.h"
#include "database/security/CertStoreReadMapper.h"
#include "database/security/CloningValidationMapper.h"
#include "database/security/CredentialMapper.h"
#include "database/security/CredentialStorage.h"
#include "database/security/DeviceStorage.h"
#include "database/security/SessionTokenRegister.h"
#include "database/tags/management/TagsManagement.h"
#include "database/tags/management/TagsManagementMapper.h"
#include "database/testing/Statements.h"
#include "database/testing/UuidLiteral.h"
#include "database/transactions/TransactionManagerOtl.h"

namespace
{
using Brix::Common::Database::MapperType;
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
using Brix::Database::Common::DAL::OdbcOtl::Server::CETLClientTriggerManagerMapper;
using Brix::Database::Common::DAL::OdbcOtl::Server::CPoliciesManagementMapper;
using Brix::Database::Common::DAL::OdbcOtl::Server::CSecurityManagementMapper;
using Brix::Database::Common::DAL::OdbcOtl::Server::CUserGroupsManagementMapper;
using Brix::Testing::CBuiltDatabase;
using Brix::Testing::QueryText;
using ::testing::ThrowsMessage;

// Neither builder has had Initialize or CreateMappers called, so everything checked here has to
// work straight after construction, including the lookup of the pool mapper. BuildMysqlMappers
// relies on that same early lookup.
TEST(DBBuilderTest, EngineBuildersDifferInTypeResourceAndPoolMapper)
{
    Brix::Database::DALOdbcOtlMySQL::Server::CDBBuilder mysql;
    Brix::Database::DALOdbcOtlMSSQL::Server::CDBBuilder mssql;
    EXPECT_EQ(mysql.GetDatabaseType(), DatabaseType::MySQL);
    EXPECT_EQ(mssql.GetDatabaseType(), DatabaseType::MSSQL);
    // The creator is null at this stage; callers have to run Initialize before they take it.
    EXPECT_EQ(mysql.GetConnectionCreator(), nullptr);
    EXPECT_NE(
        std::dynamic_pointer_cast<Brix::Database::DALOdbcOtlMySQL::Common::COtlMySQLConnectionPoolMapper>(
            mysql.GetMapper(MapperType::ConnectionPoolMapper)),
        nullptr);
    EXPECT_NE(
        std::dynamic_pointer_cast<Brix::Database::DALOdbcOtlMSSQL::Common::COtlMSSQLConnectionPoolMapper>(
            mssql.GetMapper(MapperType::ConnectionPoolMapper)),
        nullptr);
    // The first resource stays referenced while the second is made, so the two cannot share an
    // address by reuse of freed memory. Different pointers therefore prove that each of the two
    // calls made its own object.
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
    // 320 also appears in the list of types filed by CreateMappers in the mapper set test, so a
    // change of this number has to be made in both places.
    EXPECT_EQ(setupper->GetMapperType(), 320);
    EXPECT_EQ(setupper->GetSchemaCode(), Brix::Database::Routines::GetMsSqlRoutineScript());
    EXPECT_EQ(setupper->GetDatabaseVersion(), 13104);
}

// Separates two kinds of failure. The numbers 7 and 318 are gaps in the filed list, so GetMapper
// and CloneMapper both stop at the lookup and name the number. The pool mapper is found, so
// CloneMapper gets past the lookup and fails for the other reason.
TEST(DBBuilderTest, LookupsOfUnknownAndUnclonableTypesFail)
{
    Brix::Database::DALOdbcOtlMySQL::Server::CDBBuilder builder;
    // The call is wrapped in a lambda because ThrowsMessage matches a callable, which it runs
    // itself to catch the exception. Given a plain string, it compares the whole message.
    EXPECT_THAT([&] { builder.GetMapper(static_cast<MapperType>(7)); },
                ThrowsMessage<std::runtime_error>("Unable to find mapper. Mapper Type: 7"));
    EXPECT_THAT([&] { builder.CloneMapper(static_cast<MapperType>(318)); },
                ThrowsMessage<std::runtime_error>("Unable to find mapper. Mapper Type: 318"));
    EXPECT_THAT([&] { builder.CloneMapper(MapperType::ConnectionPoolMapper); },
                ThrowsMessage<std::runtime_error>("The mapper is not clonable!"));
}

// Checks the wiring after one CreateMappers, then runs CreateMappers a second time and compares
// against the pointers and listener counts taken before. Pointers that later lines dereference are
// checked with ASSERT, which ends the test on null.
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
    // The mapper reports its database type as a plain number, and 0 is the value that goes with
    // the MySQL builder.
    EXPECT_EQ(keyValue->GetDatabaseType(), 0);
    // Pointer equality shows that the mapper works on the very pool that was handed to
    // CreateMappers.
    EXPECT_EQ(keyValue->GetPool(), db.pool);
    // The whole list is compared in order, so GetFiledTypes has to answer in ascending order, and
    // a mapper added to or taken from the set has to be added or taken here too. Gaps count as
    // well: 6 is followed by 8, so nothing may be filed under 7.
    EXPECT_EQ(db.builder->GetFiledTypes(),
              (std::vector<std::int32_t>{0,   1,   2,   3,   4,   5,   6,   8,   9,   11,  15,  37,  39,  41,
                                         42,  43,  46,  55,  300, 301, 303, 307, 308, 309, 310, 311, 312, 313,
                                         314, 315, 316, 317, 320, 322, 323, 324, 328, 334, 335, 336, 337}));
    // The automation store answers to its three interfaces.
    EXPECT_NE(std::dynamic_pointer_cast<Brix::Common::Database::IActionsManagementMapper>(
                  db.builder->GetMapper(MapperType::AutomationManagementMapper)),
              nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<Brix::Common::Database::IAutomationClientTriggerTargetTrackerMapper>(
                  db.builder->GetMapper(MapperType::AutomationClientTriggerTargetTrackerMapper)),
              nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<Brix::Common::Database::IAutomationMapperGeneric>(
                  db.builder->GetMapper(MapperType::AutomationMapperGeneric)),
              nullptr);
    // It follows static-object changes, so removed targets take their
    // per-target trigger rows with them.
    {
        // The enclosing braces keep this name local, since the same function declares another
        // variable called listeners further down.
        const auto& listeners = db.builder->GetStaticObjectChangesMapper()->GetListeners();
        // Counting instead of searching catches both mistakes: 0 would mean that the store was not
        // subscribed, and 2 that it would hear each change twice.
        EXPECT_EQ(std::count_if(
                      listeners.begin(), listeners.end(),
                      [](const auto& listener) {
                          // This is a cast across the object, from the listener interface to the
                          // management interface. It gives null for listeners that do not
                          // implement the latter, so they are not counted.
                          return std::dynamic_pointer_cast<Brix::Common::Database::IActionsManagementMapper>(
                                     listener) != nullptr;
                      }),
                  1);
    }
    // The recovery material store answers to its interface.
    EXPECT_NE(std::dynamic_pointer_cast<Brix::Common::Database::IEncryptionRecoveryDataManagementMapper>(
                  db.builder->GetMapper(MapperType::EncryptionRecoveryDataManagementMapper)),
              nullptr);
    // The certificate user manager's list source.
    EXPECT_NE(std::dynamic_pointer_cast<Brix::Common::Database::ICertStoreReadMapper>(
                  db.builder->GetMapper(MapperType::CertStoreReadMapper)),
              nullptr);
    // The client-task aggregate run shares the imprints of the logs ETL.
    const auto aggregate =
        std::dynamic_pointer_cast<Brix::Database::Common::DAL::OdbcOtl::Server::CClientTasksAggregateMapper>(
            db.builder->GetMapper(MapperType::ClientTasksAggregateMapper));
    const auto logs = std::dynamic_pointer_cast<Brix::Database::Common::DAL::OdbcOtl::Server::CLogsETLMapper>(
        db.builder->GetMapper(MapperType::LogsETLMapper));
    ASSERT_NE(aggregate, nullptr);
    ASSERT_NE(logs, nullptr);
    // Checked before the comparison below, because two null pointers would compare equal and pass
    // without any sharing.
    ASSERT_NE(aggregate->GetDimensionImprints(), nullptr);
    // Both getters have to give the same object, not two equal ones, which is what lets the
    // aggregate run and the logs ETL work from one set of imprints.
    EXPECT_EQ(aggregate->GetDimensionImprints(), logs->GetImprintManager());
    EXPECT_NE(
        std::dynamic_pointer_cast<Brix::Database::Common::DAL::OdbcOtl::Server::CETLClientTasksPlanMapper>(
            db.builder->GetMapper(MapperType::ETLClientTasksPlanMapper)),
        nullptr);
    // The dynamic-group storage's mapper holds the builder's one storage.
    const auto dgMapper = std::dynamic_pointer_cast<
        Brix::Database::Common::DAL::OdbcOtl::Server::DataStorage::CDGMemStorageMapper>(
        db.builder->GetMapper(MapperType::DGMemStorageMapper));
    ASSERT_NE(dgMapper, nullptr);
    EXPECT_EQ(dgMapper->GetMapperType(), 335);
    EXPECT_NE(dgMapper->GetStorage(), nullptr);
    // The logs ETL keeps that storage current through its plug-in.
    const auto& plugins = logs->GetPlugins().GetPlugins();
    // The plug-in is recognised by its class, as the builder does not hand out a pointer to
    // compare with. Exactly one is expected: 0 would leave the storage without updates from the
    // ETL, and 2 would process the logs into it twice.
    EXPECT_EQ(
        std::count_if(
            plugins.begin(), plugins.end(),
            [](const auto& plugin)
            {
                return std::dynamic_pointer_cast<
                           Brix::Database::Common::DAL::OdbcOtl::Server::ETLUtils::CProcessDGTLogsToStorage>(
                           plugin) != nullptr;
            }),
        1);
    // The client-trigger mapper keeps the second of the builder's two
    // hierarchy maps, the one made over the first.
    const auto trigger = std::dynamic_pointer_cast<CETLClientTriggerManagerMapper>(
        db.builder->GetMapper(MapperType::ETLClientTriggerManagerMapper));
    ASSERT_NE(trigger, nullptr);
    // The chain has to be exactly two maps long. The mapper's map points to a working copy, and
    // that working copy has none of its own, so its pointer is null. The first two checks guard
    // the dereferences in the third.
    ASSERT_NE(trigger->GetHierarchy(), nullptr);
    ASSERT_NE(trigger->GetHierarchy()->workingCopy, nullptr);
    EXPECT_EQ(trigger->GetHierarchy()->workingCopy->workingCopy, nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<Brix::Common::Database::IMuteFromORVATHToBRIXMapper>(
                  db.builder->GetMapper(MapperType::MuteOrvath2BRIXMapper)),
              nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<Brix::Common::Database::ILogProcessingMapper>(
                  db.builder->GetMapper(MapperType::LogProcessingMapper)),
              nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<Brix::Common::Database::IETLLogMapper>(
                  db.builder->GetMapper(MapperType::LogsETLMapper)),
              nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<Brix::Common::Database::IEventLogWriterMapper>(
                  db.builder->GetMapper(MapperType::LogMapper)),
              nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<
                  Brix::Database::Common::DAL::OdbcOtl::Server::Authentication::ICredentialMapper>(
                  db.builder->GetMapper(MapperType::CredentialMapper)),
              nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<Brix::Common::Database::ICredentialStorage>(
                  db.builder->GetMapper(MapperType::CredentialStorage)),
              nullptr);
    // The device storage follows computer removals.
    const auto devices = std::dynamic_pointer_cast<Brix::Common::Database::IDeviceStorage>(
        db.builder->GetMapper(MapperType::DeviceStorage));
    ASSERT_NE(devices, nullptr);
    const auto& listeners = db.builder->GetStaticObjectChangesMapper()->GetListeners();
    // The list holds listener pointers, so the device storage is cast to that interface before the
    // search. Pointers of that one type then compare equal just when they refer to the same
    // object.
    EXPECT_NE(
        std::find(
            listeners.begin(), listeners.end(),
            std::dynamic_pointer_cast<Brix::Database::Common::DAL::OdbcOtl::IStaticObjectChangeListener>(
                devices)),
        listeners.end());
    EXPECT_NE(std::dynamic_pointer_cast<
                  Brix::Database::Common::DAL::OdbcOtl::Server::Authentication::ICloningValidationMapper>(
                  db.builder->GetMapper(MapperType::CloningValidationMapper)),
              nullptr);
    // The setupper is filed like the other mappers, and the lookup gives the same object as the
    // one kept beside the builder.
    EXPECT_EQ(db.builder->GetMapper(MapperType::DBSetupper), db.setupper);
    // The staff users and groups mapper follows static-object changes, once.
    const auto staffListeners = [&]
    {
        const auto& listeners = db.builder->GetStaticObjectChangesMapper()->GetListeners();
        return std::count_if(
            listeners.begin(), listeners.end(),
            [](const auto& listener)
            { return std::dynamic_pointer_cast<CUserGroupsManagementMapper>(listener) != nullptr; });
    };
    // Held to the end of the test, so that the lookup after the second CreateMappers can be
    // compared with this very object.
    const auto userGroups = db.builder->GetMapper(MapperType::UserGroupsManagementMapper);
    ASSERT_NE(std::dynamic_pointer_cast<Brix::Common::Database::IUserGroupsManagementMapper>(userGroups),
              nullptr);
    EXPECT_EQ(staffListeners(), 1);
    // The security store follows static-object changes, once, over the
    // builder's hierarchies.
    const auto securityListeners = [&]
    {
        const auto& listeners = db.builder->GetStaticObjectChangesMapper()->GetListeners();
        return std::count_if(
            listeners.begin(), listeners.end(),
            [](const auto& listener)
            { return std::dynamic_pointer_cast<CSecurityManagementMapper>(listener) != nullptr; });
    };
    const auto security = std::dynamic_pointer_cast<CSecurityManagementMapper>(
        db.builder->GetMapper(MapperType::SecurityManagementMapper));
    ASSERT_NE(security, nullptr);
    // One side gives a reference and the other a shared pointer, so the raw addresses are
    // compared. Equal addresses mean that the security store and the client-trigger mapper read
    // one hierarchy, and a change to that map reaches both.
    EXPECT_EQ(&security->GetAccessHierarchy(), trigger->GetHierarchy().get());
    EXPECT_EQ(securityListeners(), 1);
    // The static groups mapper answers both of its interfaces.
    const auto staticGroups = db.builder->GetMapper(MapperType::StaticGroupsManagementMapper);
    ASSERT_NE(std::dynamic_pointer_cast<Brix::Common::Database::IStaticGroupsManagementMapper>(staticGroups),
              nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<Brix::Common::Database::IInitialStaticGroupTokenMapper>(staticGroups),
              nullptr);
    // The dynamic groups and templates store answers its interface.
    EXPECT_NE(std::dynamic_pointer_cast<Brix::Common::Database::IGroupevalManagementMapper>(
                  db.builder->GetMapper(MapperType::GroupevalManagementMapper)),
              nullptr);
    // The policies store follows static-object changes, once; the
    // exclusions store answers its interface.
    const auto policiesListeners = [&]
    {
        const auto& listeners = db.builder->GetStaticObjectChangesMapper()->GetListeners();
        return std::count_if(
            listeners.begin(), listeners.end(),
            [](const auto& listener)
            { return std::dynamic_pointer_cast<CPoliciesManagementMapper>(listener) != nullptr; });
    };
    const auto policies = db.builder->GetMapper(MapperType::PoliciesManagementMapper);
    ASSERT_NE(std::dynamic_pointer_cast<Brix::Common::Database::IPoliciesManagementMapper>(policies),
              nullptr);
    EXPECT_EQ(policiesListeners(), 1);
    EXPECT_NE(std::dynamic_pointer_cast<Brix::Common::Database::IExclusionsManagementMapper>(
                  db.builder->GetMapper(MapperType::ExclusionsManagementMapper)),
              nullptr);
    // A second run keeps the mappers of the first.
    const auto wakeUp = db.builder->GetMapper(MapperType::WakeUpMapper);
    // The second run still has to give a transaction manager, although the filed mappers stay as
    // they are.
    EXPECT_NE(db.builder->CreateMappers(db.pool, nullptr), nullptr);
    EXPECT_EQ(db.builder->GetMapper(MapperType::WakeUpMapper), wakeUp);
    EXPECT_EQ(db.builder->GetMapper(MapperType::UserGroupsManagementMapper), userGroups);
    EXPECT_EQ(db.builder->GetMapper(MapperType::StaticGroupsManagementMapper), staticGroups);
    // The listener counts staying at 1 matters as much as the unchanged pointers: a second
    // subscription would make one change be handled twice, even with the right mapper filed.
    EXPECT_EQ(staffListeners(), 1);
    EXPECT_EQ(db.builder->GetMapper(MapperType::SecurityManagementMapper), security);
    EXPECT_EQ(securityListeners(), 1);
    EXPECT_EQ(db.builder->GetMapper(MapperType::PoliciesManagementMapper), policies);
    EXPECT_EQ(policiesListeners(), 1);
    // The hierarchy has to survive the second run too, since the security store checked above
    // holds a reference to this same map.
    EXPECT_EQ(std::dynamic_pointer_cast<CETLClientTriggerManagerMapper>(
                  db.builder->GetMapper(MapperType::ETLClientTriggerManagerMapper))
                  ->GetHierarchy(),
              trigger->GetHierarchy());
}

// Goes over the filed set three times: first to check each entry, then to file the same objects
// again, then to compare after another CreateMappers. A last loop covers the numbers that are not
// filed. The null pool is enough, because the mappers are looked up but not asked to touch a
// database.
TEST(DBBuilderTest, EveryFiledTypeYieldsItsMapperAndFilingAgainChangesNothing)
{
    Brix::Database::DALOdbcOtlMySQL::Server::CDBBuilder builder;
    builder.CreateMappers(nullptr, nullptr);
    std::map<std::int32_t, std::shared_ptr<Brix::Common::Database::IMapper>> filed;
    for (const std::int32_t type : builder.GetFiledTypes())
    {
        const auto mapper = builder.GetMapper(static_cast<MapperType>(type));
        ASSERT_NE(mapper, nullptr) << type;
        // The number a mapper reports has to be the key it is found under. FileMapper receives no
        // separate number, so the mapper's own answer is what ties it to its type.
        EXPECT_EQ(mapper->GetMapperType(), type);
        EXPECT_NE(Brix::Common::Database::GetMapperTypeEnumeratorName(type), nullptr) << type;
        // Every caller shares the filed object; none of the set is clonable.
        const long uses = mapper.use_count();
        const auto again = builder.GetMapper(static_cast<MapperType>(type));
        EXPECT_EQ(again, mapper);
        EXPECT_EQ(mapper.use_count(), uses + 1);
        EXPECT_THAT([&] { builder.CloneMapper(static_cast<MapperType>(type)); },
                    ThrowsMessage<std::runtime_error>("The mapper is not clonable!"));
        // The map keeps its own share of each mapper, so the comparisons further down run against
        // objects that are still alive.
        filed.emplace(type, mapper);
    }
    // FileMapper answers false for a type that is already taken, and this holds even when the
    // object offered is the one already filed. The lookups below then confirm that nothing was
    // replaced.
    for (const auto& [type, mapper] : filed)
        EXPECT_FALSE(builder.FileMapper(mapper)) << type;
    builder.CreateMappers(nullptr, nullptr);
    // Comparing the size rules out additional types, and the loop after it rules out exchanged
    // objects; neither check would be enough alone.
    EXPECT_EQ(builder.GetFiledTypes().size(), filed.size());
    for (const auto& [type, mapper] : filed)
        EXPECT_EQ(builder.GetMapper(static_cast<MapperType>(type)), mapper) << type;
    // Every other number, the unused ones among them, answers the lookup error.
    for (std::int32_t type = -2; type <= 340; ++type)
    {
        // Filed numbers were covered by the first loop. The range starts below zero and ends past
        // 337, the highest number in the filed list, so both ends and the gaps between are tried.
        if (filed.count(type))
            continue;
        // The number is printed in decimal with its sign, so type -1 has to give "Unable to find
        // mapper. Mapper Type: -1".
        const std::string message = "Unable to find mapper. Mapper Type: " + std::to_string(type);
        EXPECT_THAT([&] { builder.GetMapper(static_cast<MapperType>(type)); },
                    ThrowsMessage<std::runtime_error>(message));
        EXPECT_THAT([&] { builder.CloneMapper(static_cast<MapperType>(type)); },
                    ThrowsMessage<std::runtime_error>(message));
    }
}

// A mapper that follows static-object changes.
class CListeningMapper : public Brix::Common::Database::IMapper,
                         public Brix::Database::Common::DAL::OdbcOtl::IStaticObjectChangeListener
{
public:
    // Reports 325, the number that appears in the error text of the listener test. It is not in
    // the filed list of the built set.
    std::int32_t GetMapperType() override { return static_cast<std::int32_t>(MapperType::LocationsMapper); }
    // The body is empty because the test looks at who is subscribed and does not send any change.
    void RegisterChange(Brix::Database::Common::DAL::OdbcOtl::CTransactionWork&, std::int32_t, std::int32_t,
                        const std::string&, const std::string&, std::int32_t, std::int64_t, std::int64_t,
                        const Brix::Database::Common::DAL::OdbcOtl::CDatabaseRecord&) override
    {
    }
};

// A mapper of the same type that follows nothing.
class CDeafMapper : public Brix::Common::Database::IMapper
{
public:
    std::int32_t GetMapperType() override { return static_cast<std::int32_t>(MapperType::LocationsMapper); }
};

// Two factories deliver mappers of one type. The first to arrive keeps the type, but both are
// subscribed, so a listener can hear changes without being reachable through GetMapper.
TEST(DBBuilderTest, ListenersAreSubscribedWhenFiledAlsoWhenTheirTypeIsTaken)
{
    using Brix::Database::Common::DAL::OdbcOtl::MapperBuildContext;
    // Records the mappers in the order the factory made them, so index 0 is the one that gets the
    // type and index 1 the one that finds it taken. The factory captures this list by reference,
    // so it has to outlive the CreateMappers call.
    std::vector<std::shared_ptr<CListeningMapper>> made;
    const auto factory = [&](MapperBuildContext& context) -> std::shared_ptr<Brix::Common::Database::IMapper>
    {
        EXPECT_EQ(context.reportContext.databaseType, 0);
        made.push_back(std::make_shared<CListeningMapper>());
        return made.back();
    };
    // These two entries take the place of the usual set. That is why the listener list can be
    // compared against exactly two elements below, with none of the built mappers in it.
    Brix::Database::DALOdbcOtlMySQL::Server::CDBBuilder builder(
        {{"CLocationsMapper", factory, true}, {"CLocationsMapper", factory, true}});
    const auto changes = builder.GetStaticObjectChangesMapper();
    ASSERT_NE(changes, nullptr);
    // Construction stores the factories without running them; mappers are made and subscribed when
    // CreateMappers is called.
    EXPECT_TRUE(changes->GetListeners().empty());
    builder.CreateMappers(nullptr, nullptr);
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(builder.GetMapper(MapperType::LocationsMapper), made[0]);
    ASSERT_EQ(changes->GetListeners().size(), 2u);
    // The listeners stand in the order of the entries, so the first factory's mapper comes first.
    EXPECT_EQ(changes->GetListeners()[0], made[0]);
    EXPECT_EQ(changes->GetListeners()[1], made[1]);
    EXPECT_EQ(made[1].use_count(), 2);  // the test's list and the listener list: the map dropped it

    // With true as second argument, a mapper that does not implement the listener interface is
    // refused with an exception. This happens although its type is already taken, a case in which
    // FileMapper would otherwise just answer false, so the wrong flag does not go unnoticed. The
    // lookup afterwards shows that the filed mapper is untouched.
    EXPECT_THAT(
        [&] { builder.FileMapper(std::make_shared<CDeafMapper>(), true); },
        ThrowsMessage<std::runtime_error>("The mapper of type 325 does not follow static-object changes"));
    EXPECT_EQ(builder.GetMapper(MapperType::LocationsMapper), made[0]);
}

// An engine builder whose engine makes no setupper.
class CBuilderWithoutSetupper : public Brix::Database::DALOdbcOtlMySQL::Server::CDBBuilder
{
public:
    // CreateMappers calls this virtual function to get the setupper, so overriding it is enough to
    // simulate an engine without one.
    std::shared_ptr<Brix::Common::Database::IDBSetupper> CreateDBSetupper(
        const std::shared_ptr<Brix::Database::Common::IConnectionPool>&,
        const std::weak_ptr<Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers::IUpgradeLogMapper>&,
        const std::weak_ptr<Brix::Common::Database::IETLClientsMapper>&,
        const std::weak_ptr<Brix::Common::Database::IETLLogMapper>&) override
    {
        return nullptr;
    }
};

// A null setupper does not stop CreateMappers, which still gives its transaction manager. The
// error comes later, when RunDatabaseSetup is handed the null pointer, and its message names the
// builder as the cause.
TEST(DBBuilderTest, AMissingSetupperFailsTheSetUp)
{
    CBuilderWithoutSetupper builder;
    // For this builder the getter gives null before and after CreateMappers, so null alone does
    // not tell whether CreateMappers has run.
    EXPECT_EQ(builder.GetDBSetupper(), nullptr);
    EXPECT_NE(builder.CreateMappers(nullptr, nullptr), nullptr);
    EXPECT_EQ(builder.GetDBSetupper(), nullptr);
    EXPECT_THAT([&] { Brix::Database::Engines::RunDatabaseSetup(builder.GetDBSetupper(), nullptr); },
                ThrowsMessage<std::runtime_error>(
                    "RunDatabaseSetup: the database builder made no database setupper"));
}

// An engine builder that keeps the clients mapper it hands the setupper.
class CBuilderRecordingClients : public Brix::Database::DALOdbcOtlMySQL::Server::CDBBuilder
{
public:
    std::shared_ptr<Brix::Common::Database::IDBSetupper> CreateDBSetupper(
        const std::shared_ptr<Brix::Database::Common::IConnectionPool>& pool,
        const std::weak_ptr<Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers::IUpgradeLogMapper>&
            upgrade,
        const std::weak_ptr<Brix::Common::Database::IETLClientsMapper>& clients,
        const std::weak_ptr<Brix::Common::Database::IETLLogMapper>& logs) override
    {
        // Recorded before delegating, so the test sees exactly what the base class is given.
        handedClients = clients;
        // The qualified name calls the base version directly. Without it the call would reach this
        // override again and recurse without end.
        return CDBBuilder::CreateDBSetupper(pool, upgrade, clients, logs);
    }
    // A weak pointer, so that recording adds no owner. When lock() succeeds in the test, something
    // other than this field must be keeping the mapper alive.
    std::weak_ptr<Brix::Common::Database::IETLClientsMapper> handedClients;
};

// Three places have to refer to one object: the pointer given to the setupper, the mapper filed
// under ETLClientsMapper, and an entry in the listener list. A separate clients mapper for the
// setupper would not hear the changes that the filed one hears.
TEST(DBBuilderTest, TheSetUpGetsTheClientsMapperThatFollowsStaticObjectChanges)
{
    CBuilderRecordingClients builder;
    builder.CreateMappers(nullptr, nullptr);
    const auto filed = builder.GetMapper(MapperType::ETLClientsMapper);
    const auto handed = builder.handedClients.lock();
    ASSERT_NE(handed, nullptr);
    // Converted to IMapper so that both sides have the same pointer type for the comparison.
    EXPECT_EQ(std::static_pointer_cast<Brix::Common::Database::IMapper>(handed), filed);
    const auto listener =
        std::dynamic_pointer_cast<Brix::Database::Common::DAL::OdbcOtl::IStaticObjectChangeListener>(filed);
    const auto& listeners = builder.GetStaticObjectChangesMapper()->GetListeners();
    EXPECT_NE(std::find(listeners.begin(), listeners.end(), listener), listeners.end());
}

// The session token register is filed under its type and follows the
// removal of computers.
TEST(DBBuilderTest, TheSessionTokenRegisterFollowsStaticObjectChanges)
{
    Brix::Database::DALOdbcOtlMySQL::Server::CDBBuilder builder;
    builder.CreateMappers(nullptr, nullptr);
    const auto filed = builder.GetMapper(MapperType::SessionTokenRegister);
    ASSERT_NE(std::dynamic_pointer_cast<Brix::Common::Database::ISessionTokenRegister>(filed), nullptr);
    const auto listener =
        std::dynamic_pointer_cast<Brix::Database::Common::DAL::OdbcOtl::IStaticObjectChangeListener>(filed);
    // Ends the test if the filed mapper is not a listener at all; otherwise the count below would
    // search the list for a null pointer.
    ASSERT_NE(listener, nullptr);
    const auto& listeners = builder.GetStaticObjectChangesMapper()->GetListeners();
    // Counts the exact object, where the mapper set test counts by class. One entry means
    // subscribed, and not subscribed twice.
    EXPECT_EQ(std::count(listeners.begin(), listeners.end(), listener), 1);
}

// The tags management mapper is filed under its type over a tags management
// that has both generations' mappers, and follows static-object changes.
TEST(DBBuilderTest, TheTagsManagementMapperFollowsStaticObjectChanges)
{
    Brix::Database::DALOdbcOtlMySQL::Server::CDBBuilder builder;
    builder.CreateMappers(nullptr, nullptr);
    const auto filed = builder.GetMapper(MapperType::TagsManagementMapper);
    const auto mapper =
        std::dynamic_pointer_cast<Brix::Database::Common::DAL::OdbcOtl::Server::CTagsManagementMapper>(filed);
    ASSERT_NE(mapper, nullptr);
    // Guards the call through this pointer at the end of the test.
    ASSERT_NE(mapper->GetTagsManagement(), nullptr);
    const auto listener =
        std::dynamic_pointer_cast<Brix::Database::Common::DAL::OdbcOtl::IStaticObjectChangeListener>(filed);
    const auto& listeners = builder.GetStaticObjectChangesMapper()->GetListeners();
    EXPECT_EQ(std::count(listeners.begin(), listeners.end(), listener), 1);
    // Not loaded yet: tags are disabled until the tags module loads them.
    EXPECT_THAT([&] { mapper->GetTagsManagement()->Set("web", {}); },
                ThrowsMessage<std::runtime_error>("Null Tags executopr can not perform Set."));
}

// The type lookup reads the builder's change log; the change-log test mapper
// writes through one of its own, so that none of the builder's listeners
// hears what tests and tools write.
TEST(DBBuilderTest, OnlyTheTypeLookupSharesTheBuildersChangeLog)
{
    namespace Server = Brix::Database::Common::DAL::OdbcOtl::Server;
    Brix::Database::DALOdbcOtlMySQL::Server::CDBBuilder builder;
    builder.CreateMappers(nullptr, nullptr);
    const auto lookup = std::dynamic_pointer_cast<Server::CStaticObjectMapper>(
        builder.GetMapper(MapperType::StaticObjectMapper));
    ASSERT_NE(lookup, nullptr);
    // The lookup mapper gives a raw pointer, hence the get(). The same address means that it reads
    // the log the builder's listeners are subscribed to.
    EXPECT_EQ(lookup->GetChangesMapper(), builder.GetStaticObjectChangesMapper().get());
    const auto test = std::dynamic_pointer_cast<Server::CStaticObjectChangesTestMapper>(
        builder.GetMapper(MapperType::StaticObjectChangesTestMapper));
    ASSERT_NE(test, nullptr);
    EXPECT_NE(&test->GetChangesMapper(), builder.GetStaticObjectChangesMapper().get());
    // The two checks belong together: the test mapper's log has no listeners, while the builder's
    // own has some. The second shows that the first is not empty merely because nothing was
    // subscribed.
    EXPECT_TRUE(test->GetChangesMapper().GetListeners().empty());
    EXPECT_FALSE(builder.GetStaticObjectChangesMapper()->GetListeners().empty());
}

// Every caller that asks for the server-task mapper gets the permanent
// decorator: the permanent triggers and tasks beside the stored ones.
TEST(DBBuilderTest, TheServerTaskMapperAnswersThePermanentSet)
{
    const std::string kSystemUser = "00000000-0000-0000-7002-000000000001";
    CBuiltDatabase db("brixbuilder_tasks");
    const auto tasks = std::dynamic_pointer_cast<Brix::Common::Database::IActionsMapperServerTasks>(
        db.builder->GetMapper(MapperType::ActionsMapperServerTasks));
    ASSERT_NE(tasks, nullptr);
    // The lookup has to give the same object again, so the decorator is what is filed and is not
    // wrapped anew for each caller.
    EXPECT_EQ(tasks, db.builder->GetMapper(MapperType::ActionsMapperServerTasks));
    Brix::Common::DataDefinition::Common::Uuid update;
    // This identifier has two uses. Here it names the permanent update trigger, and near the end
    // of the test it serves as a recognisable state value.
    update.set_uuid("00000000-0000-0000-7011-000000000002");
    const auto trigger = tasks->GetSimpleServerTrigger("11111111-0000-0000-0000-000000000000", true, update);
    ASSERT_NE(trigger, nullptr);
    EXPECT_EQ(trigger->objectData.name(), "Update server trigger");
    EXPECT_EQ(trigger->owner.uuid(), "00000000-0000-0000-7002-000000000001");
    std::vector<Brix::Common::Database::IActionsMapperServerTasks::TriggerPtr> triggers;
    tasks->GetSimpleServerTriggers("", false, true, true, true, triggers);
    // Nothing has been stored by the test yet, so these two are the permanent triggers, in a fixed
    // order that the later listing repeats.
    ASSERT_EQ(triggers.size(), 2u);
    EXPECT_EQ(triggers[0]->uuid.uuid(), "00000000-0000-0000-7011-000000000002");
    EXPECT_EQ(triggers[1]->uuid.uuid(), "00000000-0000-0000-7011-000000000012");
    std::vector<Brix::Common::Database::IActionsMapperServerTasks::TaskPtr> fired;
    // Asks for the tasks of the second permanent trigger, and has to get its one task and not
    // those of the other trigger.
    tasks->GetSimpleServerTasksForTrigger("", false, "00000000-0000-0000-7011-000000000012", fired);
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0]->uuid.uuid(), "00000000-0000-0000-7016-000000000011");
    // Identifiers that are neither permanent nor stored answer empty.
    Brix::Common::DataDefinition::Common::Uuid other;
    other.set_uuid("00000000-0000-0000-7011-000000000099");
    // An unknown identifier is answered with null and without an exception, for triggers and tasks
    // alike, so callers have to test the result.
    EXPECT_EQ(tasks->GetSimpleServerTrigger(kSystemUser, false, other), nullptr);
    EXPECT_EQ(tasks->GetSimpleServerTask(kSystemUser, false, other), nullptr);

    // A stored task with its trigger is listed beside the permanent ones, and
    // the stored trigger keeps its state.
    namespace Server = Brix::Database::Common::DAL::OdbcOtl::Server;
    Server::CServerTaskRecord task(5, "stored task", "", "", 0, Brix::Testing::UuidFromText(kSystemUser));
    Server::CServerTriggerRecord stored(1, "stored trigger", "", "", 5, true);
    // Written beside the server's change log, whose listeners would check
    // the writer as a console user.
    Server::CStaticObjectChangesMapper changes;
    Server::RunMapperOperation(Server::MapperConnection{DatabaseType::MySQL, db.pool, &changes},
                               "DBBuilderTest", nullptr,
                               [&](Brix::Database::Common::DAL::OdbcOtl::CTransactionWork& work)
                               {
                                   // Both records are stored through the same transaction work,
                                   // inside one operation.
                                   task.Store(work, kSystemUser, -1);
                                   stored.Store(work, kSystemUser, -1);
                               });
    // Runs after both records are stored, because the row names them by id and uuid. The statement
    // has no column list, so the values have to follow the table's column order: task id, task
    // uuid, trigger id, trigger uuid.
    Brix::Testing::ExecuteStatements(
        db.Cs(), {"INSERT INTO tbl_automation_server_task_trigger_relations VALUES (" +
                  std::to_string(task.id) + ", " + Brix::Testing::UuidLiteral(task.uuid) + ", " +
                  std::to_string(stored.id) + ", " + Brix::Testing::UuidLiteral(stored.uuid) + ")"});
    const std::string storedUuid = boost::uuids::to_string(stored.uuid);
    // Emptied first, so that the expected list holds whether the call appends or replaces. The
    // same goes for fired further down.
    triggers.clear();
    tasks->GetSimpleServerTriggers("", false, true, true, true, triggers);
    std::vector<std::string> listed;
    for (const auto& each : triggers)
        listed.push_back(each->uuid.uuid());
    // ElementsAre checks order as well as content: the stored trigger comes first, then the two
    // permanent ones in the same order as before.
    EXPECT_THAT(listed, ::testing::ElementsAre(storedUuid, "00000000-0000-0000-7011-000000000002",
                                               "00000000-0000-0000-7011-000000000012"));
    fired.clear();
    // For a stored trigger the answer has to hold the task linked by the relation row and no
    // permanent task beside it.
    tasks->GetSimpleServerTasksForTrigger(kSystemUser, false, storedUuid, fired);
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0]->objectData.name(), "stored task");

    Brix::Common::DataDefinition::Common::Uuid storedMessage;
    storedMessage.set_uuid(storedUuid);
    // Switches the stored trigger off and sets a new state value in one call; the read below has
    // to give back both.
    tasks->SetServerTriggerState(kSystemUser, storedMessage, false, update);
    // Starts as true, the opposite of what was stored, so a false afterwards must have been
    // written by the getter.
    bool enabled = true;
    Brix::Common::DataDefinition::Common::Uuid state;
    ASSERT_TRUE(tasks->GetServerTriggerState(kSystemUser, storedMessage, enabled, state));
    EXPECT_FALSE(enabled);
    EXPECT_EQ(state.uuid(), update.uuid());
}

TEST(DBBuilderTest, WakeUpCountersAreStoredPerUuid)
{
    CBuiltDatabase db("brixbuilder_wakeup");
    const auto mapper = std::dynamic_pointer_cast<Brix::Common::Database::IWakeUpMapper>(
        db.builder->GetMapper(MapperType::WakeUpMapper));
    ASSERT_NE(mapper, nullptr);
    EXPECT_EQ(mapper->GetMapperType(), 303);
    // A uuid without a stored counter answers -1 instead of failing, so -1 has to be read as "no
    // counter yet".
    EXPECT_EQ(mapper->GetCounter("00000000-0000-0000-7002-000000000001"), -1);
    mapper->SetCounter("00000000-0000-0000-7002-000000000001", 5);
    EXPECT_EQ(mapper->GetCounter("00000000-0000-0000-7002-000000000001"), 5);
    // The form with braces, the form with hyphens and the bare form of 32 digits all mean the same
    // uuid. So this call replaces the 5 stored above with 6, and reading through the bare form
    // finds it.
    mapper->SetCounter("{00000000-0000-0000-7002-000000000001}", 6);
    EXPECT_EQ(mapper->GetCounter("00000000000000007002000000000001"), 6);
    // One row after two writes shows that the second write updated the first row and did not
    // insert another. The count is cast to characters because the result is compared as text.
    EXPECT_EQ(QueryText(db.Cs(), "SELECT CAST(COUNT(*) AS CHAR) FROM tbl_wakeup"), "1");
    EXPECT_THROW(mapper->GetCounter("not-a-uuid"), std::runtime_error);
    // "0000" consists of valid digits but has 4 where a uuid needs 32, so it is refused instead of
    // being padded. The row count after it shows that the failed write left nothing behind.
    EXPECT_THROW(mapper->SetCounter("0000", 1), std::runtime_error);
    EXPECT_EQ(QueryText(db.Cs(), "SELECT CAST(COUNT(*) AS CHAR) FROM tbl_wakeup"), "1");
}

}  // namespace
