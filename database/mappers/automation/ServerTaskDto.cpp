/*
 * Fills the transfer objects of server tasks and triggers one field at a time through their
 * setters. No field is carried over by itself, so a field added to a transfer object needs its own
 * line here.
 */
#include "database/mappers/automation/ServerTaskDto.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

Brix::Common::DataDefinition::Common::Uuid UuidMessage(const std::string& text)
{
    // The text is taken as it is, without a check of its form.
    Brix::Common::DataDefinition::Common::Uuid uuid;
    uuid.set_uuid(text);
    return uuid;
}

void CopyServerTaskDto(const Brix::Common::Message::TasksTriggers::CServerTaskDTO& from,
                       Brix::Common::Message::TasksTriggers::CServerTaskDTO& to)
{
    to.SetIdentification(from.GetIdentification());
    to.SetData(from.GetData());
    to.SetConfiguration(from.GetConfiguration());
    to.SetUserUuid(from.GetUserUuid());
    to.SetUserType(from.GetUserType());
    to.SetUserName(from.GetUserName());
}

void CopyServerTriggerDto(const Brix::Common::Message::TasksTriggers::CServerTriggerDTO& from,
                          Brix::Common::Message::TasksTriggers::CServerTriggerDTO& to)
{
    // A trigger's copy carries its enabled flag where a task's carries its user.
    to.SetIdentification(from.GetIdentification());
    to.SetData(from.GetData());
    to.SetConfiguration(from.GetConfiguration());
    to.SetIsEnabled(from.GetIsEnabled());
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
