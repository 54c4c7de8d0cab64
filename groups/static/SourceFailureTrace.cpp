/*
 * Builds the failure record of a synchronisation source: the caught exception is rethrown, and the
 * first catch clause that fits decides the message code. A localized failure goes through
 * MakeServerTaskTraceLogFromException, which reads the code from the exception, while the others
 * are built here.
 */
#include "groups/static/SourceFailureTrace.h"

#include "kernel/module/DatabaseException.h"
#include "kernel/module/InterModuleException.h"
#include "kernel/module/SecurityException.h"
#include "messages/logs/EventLogReceived.h"

namespace Brix::StaticGroups::Server
{

namespace
{
// Shared by all the branches, so records differ by code and text, not by severity.
constexpr std::int32_t kSourceFailureSeverity = 4;
}

std::shared_ptr<Brix::Common::Message::Logs::CEventLogReceived> MakeSourceFailureTrace(
    const std::string& source, const Brix::Common::Message::CTask& task, const std::exception_ptr& failure,
    std::uint64_t otherCode)
{
    try
    {
        std::rethrow_exception(failure);
    }
    catch (const Brix::Common::Module::CLocalizedException& localized)
    {
        return MakeServerTaskTraceLogFromException(source, task, localized, kSourceFailureSeverity);
    }
    catch (const Brix::Common::Security::CSecurityException& security)
    {
        return MakeServerTaskTraceLog(source, task, 0x100000006, security.what(), kTaskFailed,
                                      kSourceFailureSeverity);
    }
    catch (const Brix::Common::Database::CDatabaseException& database)
    {
        return MakeServerTaskTraceLog(source, task, 0x100000008, database.what(), kTaskFailed,
                                      kSourceFailureSeverity);
    }
    catch (const std::exception& other)
    {
        // A plain std::runtime_error, for example, ends here and gets the caller's code.
        return MakeServerTaskTraceLog(source, task, otherCode, other.what(), kTaskFailed,
                                      kSourceFailureSeverity);
    }
}

}  // namespace Brix::StaticGroups::Server
