#pragma once
// The automation fixture with the generic automation mapper over the same
// pool, change log and hierarchy, the server-side tables emptied too, and
// helpers that write server tasks and triggers through their records.

#include <memory>
#include <string>
#include <vector>

#include "DataDefinition/Common/uuid_protobuf.pb.h"
#include "DataDefinition/Task/servertaskconfiguration_proto.pb.h"
#include "database/mappers/automation/AutomationMapperGeneric.h"
#include "database/mappers/automation/MapperOperation.h"
#include "database/mappers/automation/ServerTaskRecord.h"
#include "database/mappers/automation/tests/AutomationFixture.h"

namespace Brix::Testing
{

class CGenericMapperTest : public CAutomationMapperTest
{
protected:
    using Generic = Brix::Database::Common::DAL::OdbcOtl::Server::CAutomationMapperGeneric;
    using ServerTask = Brix::Database::Common::DAL::OdbcOtl::Server::CServerTaskRecord;
    using ServerTrigger = Brix::Database::Common::DAL::OdbcOtl::Server::CServerTriggerRecord;
    using Work = Brix::Database::Common::DAL::OdbcOtl::CTransactionWork;

    void SetUp() override;
    /// Restart with the generic mapper made anew over the new hierarchy.
    void RestartWithGeneric();

    /// Runs the body in a committed work of its own on the test pool.
    template <typename Body>
    auto InWork(Body&& body)
    {
        using namespace Brix::Database::Common::DAL::OdbcOtl;
        return Server::RunMapperOperation(
            Server::MapperConnection{DatabaseType::MySQL, s_db->Pool(), m_changes.get()},
            "CGenericMapperTest", nullptr, std::forward<Body>(body));
    }

    /// A new live server task of the type, owned by the admin.
    ServerTask StoreServerTask(int taskType, const std::string& configuration = "");
    /// A new live server trigger related to the task.
    ServerTrigger StoreServerTrigger(const ServerTask& task, int triggerType = 1);
    /// The uuid text of a record.
    static std::string Text(const Brix::Database::Common::DAL::OdbcOtl::CDatabaseRecord& record);
    static void Execute(const std::vector<std::string>& statements);
    /// The uuid message of the text.
    static Brix::Common::DataDefinition::Common::Uuid UuidOf(const std::string& text);
    /// The stored configuration of a server task that holds only its type.
    static std::string ServerTaskConfigurationOf(
        Brix::Common::DataDefinition::Task::ServerTaskConfiguration::Type type);

    std::shared_ptr<Generic> m_generic;
};

}  // namespace Brix::Testing
