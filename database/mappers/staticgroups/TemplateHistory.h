#pragma once

#include <chrono>
#include <string>

#include "DataDefinition/Group/dynamicgrouptemplatechanges_proto.pb.h"

namespace Brix::Common::Module
{
class IAuditLog;
}

namespace Brix::Database::Common::DAL::OdbcOtl
{
class CTransactionWork;
class IStaticObjectChangesMapper;
}  // namespace Brix::Database::Common::DAL::OdbcOtl

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

using TemplateConfiguration = Brix::Common::DataDefinition::Group::DynamicGroupTemplateConfiguration;
using TemplateChanges = Brix::Common::DataDefinition::Group::DynamicGroupTemplateChanges;

/// Records one change of a template's configuration in its history: a new
/// random change uuid and the current UTC time (to the second) go to the
/// audit log's last record and into a new event with `configuration` (none
/// for a removal). A template changed for the first time without a history
/// gets a baseline event (nil change uuid) with `previous` first, unless it
/// was created in this same change; a removed template's history keeps the
/// removal time.
void RecordTemplateChange(CTransactionWork& work, IStaticObjectChangesMapper& changes,
                          Brix::Common::Module::IAuditLog* audit, const std::string& templateUuid,
                          const TemplateConfiguration* configuration, const TemplateConfiguration& previous);

/// Appends one event to the history.
void AppendTemplateChangeEvent(TemplateChanges& history, const std::string& changeUuid,
                               std::chrono::system_clock::time_point occurred,
                               const TemplateConfiguration* configuration);

/// The template's stored history without the product-internal fields; false
/// when there is none, it is of another kind or it does not parse.
bool ReadTemplateHistory(CTransactionWork& work, const std::string& templateUuid, TemplateChanges& changes);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
