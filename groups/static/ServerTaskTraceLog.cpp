/*
 * Turns the exception that stopped a server task into a log record with failed status. The general
 * function rethrows the stored exception so that its catch clauses can sort it by type, and passes
 * a localized one to the specific function, which takes code and text from the exception itself.
 * The records are only built and returned here; sending them is up to the caller.
 */
#include "groups/static/ServerTaskTraceLog.h"

#include "kernel/module/DatabaseException.h"
#include "kernel/module/InterModuleException.h"
#include "kernel/module/SecurityException.h"

namespace Brix::StaticGroups::Server
{

std::shared_ptr<Brix::Common::Message::Logs::CEventLogReceived> MakeServerTaskTraceLogFromException(
    const std::string& source, const Brix::Common::Message::CTask& task,
    const Brix::Common::Module::CLocalizedException& failure, std::int64_t severity)
{
    using Brix::Common::Message::Logs::ServerTaskStatus;
    return Brix::Common::Message::Logs::MakeServerTaskTraceLog(
        source, task, failure.GetLocalizedTextId(), failure.what(), ServerTaskStatus::Failed, severity);
}

std::shared_ptr<Brix::Common::Message::Logs::CEventLogReceived> MakeServerTaskFailureTraceLog(
    const std::string& source, const Brix::Common::Message::CTask& task, const std::exception_ptr& failure,
    std::uint64_t otherCode)
{
    namespace Logs = Brix::Common::Message::Logs;
    constexpr std::int64_t kFailureSeverity = 4;
    try
    {
        // Rethrowing gives the catch clauses the real type behind the pointer. The pointer must
        // not be null.
        std::rethrow_exception(failure);
    }
    catch (const Brix::Common::Module::CLocalizedException& error)
    {
        return MakeServerTaskTraceLogFromException(source, task, error, kFailureSeverity);
    }
    catch (const Brix::Common::Security::CSecurityException& error)
    {
        return Logs::MakeServerTaskTraceLog(source, task, 0x100000006, error.what(),
                                            Logs::ServerTaskStatus::Failed, kFailureSeverity);
    }
    catch (const Brix::Common::Database::CDatabaseException& error)
    {
        return Logs::MakeServerTaskTraceLog(source, task, 0x100000008, error.what(),
                                            Logs::ServerTaskStatus::Failed, kFailureSeverity);
    }
    catch (const std::exception& error)
    {
        // This clause has to stay last, because clauses are tried in order and an earlier one for
        // the base class would hide those for classes derived from it.
        return Logs::MakeServerTaskTraceLog(source, task, otherCode, error.what(),
                                            Logs::ServerTaskStatus::Failed, kFailureSeverity);
    }
}

}  // namespace Brix::StaticGroups::Server
