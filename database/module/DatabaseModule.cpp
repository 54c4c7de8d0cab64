/*
 * Brings up the data layer, publishes it as a resource and turns the pool's reports into log lines
 * and messages. Initialization picks a builder by the configured database type, proves that a
 * connection can be opened, creates the pool and the mappers, and then sets up the schema before
 * built-in rows and dynamic-group data are touched. The pool is handed a bridge to the module, and
 * a stopping module drops the reports that come back. Destruction shuts the pool down, cuts the
 * bridge and only then releases the members the report methods read.
 */
#include "database/module/DatabaseModule.h"

#include <spdlog/spdlog.h>

#include <stdexcept>
#include <thread>

#include "DataDefinition/Common/product_protobuf.pb.h"
#include "database/connection/ConnectionCreator.h"
#include "database/connection/ConnectionResource.h"
#include "database/engines/DBBuilders.h"
#include "database/engines/DatabaseSetup.h"
#include "database/logs/LogTypeColumns.h"
#include "database/mappers/builder/DBBuilder.h"
#include "database/mappers/interfaces/DGMemStorageMapper.h"
#include "database/module/BuiltInAccounts.h"
#include "database/module/DatabaseResource.h"
#include "database/module/RootGroups.h"
#include "database/pool/AcquisitionStrategy.h"
#include "database/pool/ConnectionPool.h"
#include "database/pool/ConnectionPoolMapper.h"
#include "database/pool/QosConnectionPoolInterceptor.h"
#include "infrastructure/logging/LoggersModuleState.h"
#include "kernel/ResourceCollection.h"
#include "kernel/interfaces/InstallConfiguration.h"
#include "kernel/interfaces/StartupConfiguration.h"
#include "kernel/interfaces/Translator.h"
#include "kernel/module/FunctionCallMessageProcessor.h"
#include "kernel/module/ProcedureCall.h"
#include "messages/catalogue/Monitor.h"
#include "messages/logs/EventLogReceived.h"
#include "messages/logs/LogSymbols.h"

namespace Brix::Database::Database
{

namespace
{

using Brix::Common::Kernel::ResourceType;
namespace Symbols = Brix::Common::Logs::Symbols;
namespace Qos = Brix::Common::Logs::LogTypeColumns::QOS_DATABASE_EVENT;
using Brix::Common::TraceLog::LoggerScope;
using Brix::Common::TraceLog::LoggersModuleState;

// Asks the logging state on every call and keeps no copy, so each line goes to whatever logger
// that state returns at the moment.
std::shared_ptr<spdlog::logger> Logger()
{
    return LoggersModuleState::GetLoggerForScope(LoggerScope::Database);
}

/// The server editions, which watch the pool's quality of service.
bool IsServerProduct(std::int32_t product)
{
    return product == Brix::Common::DataDefinition::Common::SERVER ||
           product == Brix::Common::DataDefinition::Common::BRENVIK_SERVER;
}

/// Times one step of the module's dismantling and warns when it took a minute or more.
template <class Step>
void TimedShutdownStep(const char* name, Step step)
{
    // The steady clock is unaffected by changes to the system time, which could otherwise fake or
    // hide a slow step.
    const auto start = std::chrono::steady_clock::now();
    step();
    // The cast drops fractions of a second: 59.9 seconds counts as 59 and stays silent, 60.0
    // brings the warning.
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
    if (seconds >= 60)
    {
        // The steps run inside a destructor, where an escaping exception ends the program, so a
        // failing log call costs only the warning. The guard does not cover the step itself.
        try
        {
            Logger()->warn("Shutdown action '{}' took {} seconds", name, seconds);
        }
        catch (const std::exception&)
        {
        }
    }
}

}  // namespace

// The bridge keeps a plain pointer to this module, so the destructor has to cut it. The real sleep
// is only the default wait and can be replaced before initialization.
CDatabaseModule::CDatabaseModule()
    : m_moduleBridge(std::make_shared<CDatabaseModuleBridge>(this)),
      m_messageProcessor(std::make_shared<Brix::Common::Module::CFunctionCallMessageProcessor>()),
      m_probeWait([](int seconds) { std::this_thread::sleep_for(std::chrono::seconds(seconds)); })
{
}

// The order of the first steps matters: the pool is shut down while the bridge still leads here,
// then the bridge is cut, and only afterwards do the members go that a report could still be
// reading.
CDatabaseModule::~CDatabaseModule()
{
    // Gives up this module's share only; the database resource, once created, owns the builder
    // too.
    TimedShutdownStep("reset DB builder", [this] { m_dbBuilder.reset(); });
    TimedShutdownStep("shutdown connection pool",
                      [this]
                      {
                          // The pool is null when initialization never ran or failed before
                          // creating it, for example because the probe gave up.
                          if (m_connectionPool)
                              m_connectionPool->Shutdown();
                      });
    // Takes the bridge's lock, so a report under delivery finishes first. SendQosReport reads the
    // install configuration, which is why that member is released further down.
    TimedShutdownStep("invalidating module reference in module bridge",
                      [this] { m_moduleBridge->InvalidateModule(); });
    TimedShutdownStep("destructing pointer m_messageProcessor", [this] { m_messageProcessor.reset(); });
    TimedShutdownStep("destructing pointer m_moduleBridge", [this] { m_moduleBridge.reset(); });
    TimedShutdownStep("destructing pointer m_configEngine", [this] { m_configEngine.reset(); });
    TimedShutdownStep("destructing pointer m_connectionPoolConfiguration",
                      [this] { m_connectionPoolConfiguration.reset(); });
    TimedShutdownStep("destructing pointer m_acquisitionStrategy", [this] { m_acquisitionStrategy.reset(); });
    TimedShutdownStep("destructing pointer m_buildInfo", [this] { m_buildInfo.reset(); });
    TimedShutdownStep("destructing pointer m_installConfigurationResource",
                      [this] { m_installConfigurationResource.reset(); });
    TimedShutdownStep("destructing pointer m_startupConfigurationResource",
                      [this] { m_startupConfigurationResource.reset(); });
    TimedShutdownStep("destructing pointer m_dbResource", [this] { m_dbResource.reset(); });
    TimedShutdownStep("destructing pointer m_dbBuilder", [this] { m_dbBuilder.reset(); });
    TimedShutdownStep("destructing pointer m_transactionManager", [this] { m_transactionManager.reset(); });
    // Drops the module's reference; the pool object itself lives on while the database resource or
    // another holder still shares it.
    TimedShutdownStep("destructing pointer m_connectionPool", [this] { m_connectionPool.reset(); });
}

void CDatabaseModule::OnInitialize(const Brix::Common::Kernel::CResourceCollectionPtr& resources)
{
    // Must be set before the pool is created, because the builder receives the collection when it
    // creates the mappers.
    m_resourceCollection = resources;
    m_startupConfigurationResource =
        resources->GetResourceAs<Brix::Common::Kernel::IStartupConfigurationResource>(
            ResourceType::StartupConfiguration);
    m_installConfigurationResource =
        resources->GetResourceAs<Brix::Common::Kernel::IInstallConfigurationResource>(
            ResourceType::InstallConfiguration);
    // This resource is optional and its member stays null without it, whereas the two
    // configuration resources above are requested without a check.
    if (resources->HasResource(ResourceType::ConfigEngine))
        m_configEngine = resources->GetResource(ResourceType::ConfigEngine);

    using StatusUpdate = Brix::Common::Message::Monitor::CDatabaseStatusUpdate;
    // Comes before the subscription, which takes its list of message types from this processor.
    // The call object is bound to this module by reference.
    m_messageProcessor->AddFunctionCall(
        StatusUpdate::GetClassType(),
        std::make_shared<Brix::Common::Module::CProcedureCall<CDatabaseModule, StatusUpdate>>(
            *this, &CDatabaseModule::OnDatabaseStatusUpdate));
    SubscribeWithProcessor(m_messageProcessor->GetMessageTypes(), m_messageProcessor);

    // The builder comes first, since the pool step asks it for the pool mapper, the connection
    // creator and the transaction manager.
    CreateDBBuilder();
    CreateStartupConnectionPool();
    // The resource copies these pointers when constructed, so it has to be created after the pool
    // step has filled them; any earlier and it would hold nulls for good.
    m_dbResource = std::make_shared<CDatabaseResource>(m_connectionPool, m_dbBuilder, m_transactionManager);
    resources->AddResource(m_dbResource, false);
    // Schema set-up and upgrade, with the translator module's resource (the
    // first module's), or an empty one when the kernel has none.
    std::shared_ptr<Brix::Common::Kernel::ITranslator> translator;
    if (resources->HasResource(ResourceType::Translator))
        translator =
            resources->GetResourceAs<Brix::Common::Kernel::ITranslatorResource>(ResourceType::Translator);
    // Has to precede the three calls below, which work on tables that must exist by then. An
    // exception from any of them leaves OnInitialize.
    Brix::Database::Engines::RunDatabaseSetup(m_dbBuilder->GetDBSetupper(), translator);
    EnsureRootGroups(m_connectionPool, m_dbBuilder->GetDatabaseType());
    EnsureBuiltInAccounts(m_connectionPool, m_dbBuilder->GetDatabaseType());
    LoadDynamicGroupStorage();
}

void CDatabaseModule::LoadDynamicGroupStorage()
{
    // Every computer's reported dynamic-group content, read once the schema
    // is set up; the log plug-in keeps the storage current afterwards.
    const auto mapper = std::dynamic_pointer_cast<Brix::Common::Database::IDGMemStorageMapper>(
        m_dbBuilder->GetMapper(Brix::Common::Database::MapperType::DGMemStorageMapper));
    // The cast gives null when the builder has no such mapper or one of another kind. Start-up
    // then goes on without the load, unlike the pool mapper, whose absence is an error.
    if (mapper)
        mapper->LoadAllDevices(m_connectionPool, static_cast<std::int32_t>(m_dbBuilder->GetDatabaseType()));
}

void CDatabaseModule::OnStart()
{
    // Other products, the agent among them, run their pool without an interceptor or a report
    // interval. The pool must already exist, so this relies on a completed OnInitialize.
    if (IsServerProduct(m_installConfigurationResource->GetProductType()))
    {
        auto interceptor = std::make_shared<CQosConnectionPoolInterceptor>(this);
        auto identifier = std::make_shared<CQosAdviceMethodIdentifier>();
        m_connectionPool->SetQosAdviceMethodIdentifier(identifier);
        m_connectionPool->SetQosInterceptor(interceptor);
        m_connectionPool->SetQosReportInterval(60);
    }
}

// Agrees to every stop, forced or not. The pool and builder stay usable until the destructor
// dismantles them.
bool CDatabaseModule::OnStop(bool)
{
    return true;
}

void CDatabaseModule::OnDatabaseStatusUpdate(
    const std::shared_ptr<Brix::Common::Message::Monitor::CDatabaseStatusUpdate>&)
{
    // Every status update reaches this module too; the monitor acts on it.
}

void CDatabaseModule::CreateDBBuilder()
{
    switch (m_startupConfigurationResource->GetDatabaseType())
    {
        case Brix::Common::Kernel::DatabaseType::MySqlOdbc:
            m_dbBuilder = std::make_shared<Brix::Database::DALOdbcOtlMySQL::Server::CDBBuilder>();
            return;
        case Brix::Common::Kernel::DatabaseType::MSSQLOdbc:
            m_dbBuilder = std::make_shared<Brix::Database::DALOdbcOtlMSSQL::Server::CDBBuilder>();
            return;
        default:
            // The exception leaves OnInitialize before a pool exists, so a database type without a
            // builder stops start-up.
            throw std::runtime_error("Unsupported database type.");
    }
}

// Collects the settings from the pool mapper, initializes the builder with them, probes the
// database and only then creates the pool, so an unreachable database is noticed before anything
// depends on the pool.
void CDatabaseModule::CreateStartupConnectionPool()
{
    // This mapper is needed before the builder is initialized, because it supplies the connect
    // limits that go into the build information.
    auto poolMapper = std::dynamic_pointer_cast<Common::IConnectionPoolMapper>(
        m_dbBuilder->GetMapper(Brix::Common::Database::MapperType::ConnectionPoolMapper));
    if (!poolMapper)
        throw std::runtime_error("CDatabaseModule: the mapper of type 2 is not a connection pool mapper");
    m_acquisitionStrategy = poolMapper->CreateAcquisitionStrategy();
    const std::int32_t attempts = poolMapper->GetMaxConnectAttempts();
    const std::int32_t seconds = poolMapper->GetMaxConnectSeconds();
    m_buildInfo = std::make_shared<Common::BuildInfo>();
    m_buildInfo->connectionString = m_startupConfigurationResource->GetDatabaseConnectionString();
    m_buildInfo->maxConnectAttempts = attempts;
    m_buildInfo->maxConnectSeconds = seconds;
    // The build information must be complete here, as the connection creator is first asked for
    // just below.
    m_dbBuilder->Initialize(m_buildInfo);
    Logger()->info("Startup configuration builder builds successfully ...");

    // Blocks start-up while the database is down: 12 attempts have 11 waits of 10 seconds between
    // them, so 110 seconds plus the time the attempts take.
    ProbeDatabaseConnection(m_dbBuilder->GetConnectionCreator(), m_probeWait);
    // This check is advisory. The probe has already opened a real connection, so a failure is
    // logged and start-up continues.
    try
    {
        m_dbBuilder->GetConnectionCreator()->CheckDriverManager();
    }
    catch (const std::exception& e)
    {
        Logger()->warn("Dependability checks of underlaying layer failed with: {}", e.what());
    }

    m_connectionPoolConfiguration = std::make_shared<CConnectionPoolConfiguration>(
        m_acquisitionStrategy, m_dbBuilder->GetConnectionCreator(), poolMapper->IsConnectionCheckEnabled(),
        poolMapper->GetConnectionCheckPeriod(), poolMapper->GetEvictionPeriod(), poolMapper->GetMaxIdleTime(),
        poolMapper);
    m_connectionPool = std::make_shared<CConnectionPool>(m_connectionPoolConfiguration, m_moduleBridge);
    Logger()->info("Startup connection pool created ...");
    // Comes last because the mappers are created on top of the finished pool.
    m_transactionManager = m_dbBuilder->CreateMappers(m_connectionPool, m_resourceCollection);
}

void CDatabaseModule::ProbeDatabaseConnection(const std::shared_ptr<Common::IConnectionCreator>& creator,
                                              const ProbeWait& wait)
{
    int remaining = kProbeAttempts;
    for (;;)
    {
        try
        {
            // Both calls count as the attempt: an error while disconnecting is retried like a
            // failed connect.
            auto connection = creator->CreateConnection();
            connection->Disconnect();
            return;
        }
        catch (const std::exception& e)
        {
            // Tested before the count goes down, so 1 means that the twelfth attempt has just
            // failed. The bare throw passes on the original exception with its type intact.
            if (remaining == 1)
                throw;
            --remaining;
            // The count is already lowered: the first failure announces 11 more attempts, the
            // eleventh announces 1, in the singular.
            Logger()->error(
                "Probing database connection failed. Next connection attempt will be in {} seconds. {} "
                "more attempt {}  will be made. The database access layer reported: {}",
                kProbeWaitSeconds, remaining, remaining == 1 ? "" : "s", e.what());
        }
        wait(kProbeWaitSeconds);
    }
}

void CDatabaseModule::SendQosReport(const Brix::Database::Common::QosStatistics& statistics)
{
    if (IsStopping())
        return;
    // Written before the subscription check, so the figures reach the trace log even when the
    // event is dropped.
    Logger()->info(
        "QoS: ActiveConnections: {}, RecycleFailure: {}, TimeoutConnections: {}, WaitingForAcquire: {}, "
        "AverageConnectionDuration: {}",
        statistics.ActiveConnections, statistics.RecycleFailure, statistics.TimeoutConnections,
        statistics.WaitingForAcquire, statistics.AverageConnectionDuration);
    // Stays -1 for a product that is neither the agent nor a server edition.
    std::int64_t productValue = -1;
    const std::int32_t product = m_installConfigurationResource->GetProductType();
    if (product == Brix::Common::DataDefinition::Common::AGENT)
        productValue = static_cast<std::int64_t>(Symbols::ProductCode::Agent);
    else if (IsServerProduct(product))
        productValue = static_cast<std::int64_t>(Symbols::ProductCode::Server);

    auto event = std::make_shared<Brix::Common::Message::Logs::CEventLogReceived>(
        Brix::Common::Message::Logs::CEventLogReceived::QosDatabaseBusLogType);
    auto symbols = event->GetSymbolContainer();
    symbols->SetInt64(Qos::Severity, 1);
    symbols->SetUuid(Qos::SourceUuid, m_installConfigurationResource->GetProductInstanceID());
    symbols->AddCurrentTime(Qos::Occurred);
    symbols->SetInt64(Qos::ActiveConnectionCount, static_cast<std::int64_t>(statistics.ActiveConnections));
    symbols->SetInt64(Qos::RecycleFailureCount, static_cast<std::int64_t>(statistics.RecycleFailure));
    symbols->SetInt64(Qos::TimeoutConnectionCount, static_cast<std::int64_t>(statistics.TimeoutConnections));
    symbols->SetInt64(Qos::WaitingForAcquireCount, static_cast<std::int64_t>(statistics.WaitingForAcquire));
    symbols->SetInt64(Qos::AverageConnectionDuration,
                      static_cast<std::int64_t>(statistics.AverageConnectionDuration));
    symbols->SetResourceId(Qos::Product, productValue);
    // Follows the last symbol, since the event is closed to changes before it is handed on.
    event->SetReadOnly();
    // Without a module that takes event logs the report of this period is
    // dropped, logged once until a report gets through again; the pool's
    // reporting goes on.
    if (!IsSubscribed(event))
    {
        // The exchange returns the old value: the first drop sees false and logs, later ones see
        // true and stay silent. Being atomic, it lets only one of two simultaneous drops log.
        if (!m_qosDropLogged.exchange(true))
            Logger()->info("QoS report dropped: No module is subscribed for message {} ({})",
                           event->GetTypeName(), static_cast<std::int32_t>(event->GetType()));
        return;
    }
    // Rearms the notice, so a drop after this report is logged again.
    m_qosDropLogged = false;
    SendMessage(event);
}

// Skips the subscription check made for QoS reports; this module itself subscribed to the message
// type in OnInitialize.
void CDatabaseModule::SendDatabaseStatusUpdate(bool isDbRunning)
{
    if (IsStopping())
        return;
    Logger()->info("Sending DatabaseStatusUpdate: isDbRunning={}", isDbRunning);
    auto message = std::make_shared<Brix::Common::Message::Monitor::CDatabaseStatusUpdate>();
    message->SetIsDbRunning(isDbRunning);
    SendMessage(message);
}

}  // namespace Brix::Database::Database
