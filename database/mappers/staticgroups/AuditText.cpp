#include <sstream>

#include "database/mappers/staticgroups/StaticGroupsManagementMapper.h"
#include "kernel/module/AuditDetailText.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

std::string CStaticGroupsManagementMapper::AuditDetail(std::int64_t message,
                                                       std::initializer_list<std::string_view> arguments)
{
    std::ostringstream stream;
    Brix::Common::Module::BeginIcuText(stream, message);
    for (const auto argument : arguments)
        Brix::Common::Module::AppendIcuText(stream, argument);
    return Brix::Common::Module::FinishIcuText(stream);
}

void CStaticGroupsManagementMapper::AppendAuditArgument(std::ostream& stream, std::string_view argument)
{
    Brix::Common::Module::AppendIcuText(stream, argument);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
