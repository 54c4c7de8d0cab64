/*
 * Runs the Kerberos command line tools for the directory enumerators and turns their results into
 * exceptions or a yes or no. Each function finds its tool on every call and keeps nothing between
 * calls. The functions work on the same ticket cache only if the caller passes each of them an
 * environment naming it.
 */
#include "modules/platform/directory/KerberosTools.h"

#include <spdlog/spdlog.h>

#include <stdexcept>

#include "infrastructure/logging/LoggersModuleState.h"

#include "kernel/module/InterModuleException.h"
#include "modules/platform/directory/ToolProcess.h"

namespace Brix::Common::Library::ActiveDirectory::Platform::Unix
{

namespace
{

// The low 32 bits hold the 90 and bit 32 is set above them, 4294967386 in all. The 1 is widened
// before the shift, since shifting a 32-bit int by 32 is undefined.
constexpr std::uint64_t kToolFailed = (std::uint64_t{1} << 32) | 90;

}  // namespace

void RunKinit(const std::string& errorPrefix, const std::string& principal, const std::string& password,
              const std::vector<std::string>& environment)
{
    Tools::ToolRun run;
    run.path = Tools::FindTool("kinit");
    run.arguments = {"kinit", principal};
    run.environment = environment;
    run.input = password + "\n";
    const Tools::ToolResult result = Tools::RunTool(run);
    if (result.signalled)
        throw std::runtime_error(errorPrefix + "Executing 'kinit' failed");
    if (result.exitCode == 0)
        return;
    std::string text = errorPrefix + "'kinit' failed with " + std::to_string(result.exitCode) + ", stdout:\n";
    for (const auto& line : result.output)
        text += line + "\n";
    text += "stderr:\n";
    for (const auto& line : result.error)
        text += line + "\n";
    throw Module::CLocalizedException(text, kToolFailed);
}

bool HasValidTicket(const std::string& errorPrefix, const std::vector<std::string>& environment)
{
    Tools::ToolRun run;
    run.path = Tools::FindTool("klist");
    run.arguments = {"klist", "-s"};
    run.environment = environment;
    const Tools::ToolResult result = Tools::RunTool(run);
    if (result.signalled)
        throw std::runtime_error(errorPrefix + "Executing 'klist' failed");
    // Any other exit code means there is no usable ticket; it is an answer, not an error, so
    // nothing is thrown.
    return result.exitCode == 0;
}

void RunKdestroy(const std::vector<std::string>& environment) noexcept
{
    // An exception leaving a noexcept function would end the program, which is why even the
    // logging in the handler has its own try block.
    try
    {
        Tools::ToolRun run;
        run.path = Tools::FindTool("kdestroy");
        run.arguments = {"kdestroy"};
        run.environment = environment;
        Tools::RunTool(run);
    }
    catch (const std::exception& error)
    {
        // Destruction always completes; a cache left behind is removed by
        // its owner or replaced by the next ticket. Before the trace log is
        // set up (tools, tests) the line goes nowhere.
        try
        {
            using Brix::Common::TraceLog::LoggersModuleState;
            LoggersModuleState::GetLoggerForScope(Brix::Common::TraceLog::LoggerScope::Common)
                ->warn("RunKdestroy: discarding the ticket cache failed: {}", error.what());
        }
        catch (const std::exception&)
        {
        }
    }
    catch (...)
    {
        // Nothing else is thrown by the runner; destruction still completes.
    }
}

}  // namespace Brix::Common::Library::ActiveDirectory::Platform::Unix
