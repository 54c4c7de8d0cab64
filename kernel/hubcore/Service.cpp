/*
 * Runs the server from configuration to exit code on the main thread. The order is fixed: the
 * install configuration gives the log directory, the loggers need that directory, and the kernel
 * is loaded with the shared resources before it starts. The thread then waits for a termination
 * request and runs the stop sequence. Failures on the way meet in one helper that stops a loaded
 * kernel, releases it and logs the reason, after which the reason also goes to the console.
 */
#include "kernel/hubcore/Service.h"

#include <spdlog/spdlog.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <thread>

#include "infrastructure/logging/LoggersModuleState.h"
#include "kernel/ResourceCollection.h"
#include "kernel/core/CoreModule.h"
#include "kernel/hubcore/ModuleCreators.h"
#include "kernel/hubcore/ProcessStart.h"
#include "kernel/resources/BaseInstallConfiguration.h"
#include "schemas/SchemaRegistry.h"

namespace Brix::Service
{

namespace
{

using Brix::Common::TraceLog::LoggerScope;
using Brix::Common::TraceLog::LoggersModuleState;

constexpr int kExitFailure = 70;

std::shared_ptr<spdlog::logger> ServiceLogger()
{
    // Looked up on each call, so the helpers here can be used both before and after the loggers
    // are set up.
    return LoggersModuleState::GetLoggerForScope(LoggerScope::Service);
}

// Logs at error level when the trace log exists; before it is set up (a
// broken install configuration) there is nothing to write to.
void LogError(const std::string& text)
{
    try
    {
        ServiceLogger()->error("{}", text);
    }
    catch (const std::runtime_error&)
    {
    }
}

// Cuts off the fraction of a second, which makes the stop deadline a comparison of whole seconds.
std::chrono::system_clock::time_point NowInWholeSeconds()
{
    return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
}

}  // namespace

CService::CService(Products::Common::Brix::CrashDump::ICrashDumpHandler* crashDumpHandler)
    : m_crashDumpHandler(crashDumpHandler)
{
    ServiceStartupHook();
}

void StopKernel(Brix::Kernel::CCoreModule& kernel)
{
    try
    {
        const auto logger = ServiceLogger();
        // Taken before PrepareStop, so the time spent preparing counts towards the limit. Started
        // at 10.7 s, the deadline is 15 and is passed only once the clock reads 16, because the
        // comparison is strict; the wait is therefore a little over five seconds and not exactly
        // five.
        const auto deadline = NowInWholeSeconds() + std::chrono::seconds(5);
        logger->info("Preparing to stop");
        kernel.PrepareStop();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        bool force = false;
        while (true)
        {
            // Only a true answer ends the loop. A forced attempt that answers false is repeated
            // each second as well, and force stays on from then on.
            if (kernel.Stop(force))
            {
                if (force)
                {
                    logger->info("Kernel force stopped all modules");
                }
                else
                {
                    logger->info("Kernel stopped all modules");
                }
                return;
            }
            logger->info("One of the modules requested more time to stop");
            std::this_thread::sleep_for(std::chrono::seconds(1));
            // Checked after the pause, so the next attempt is the first forced one. If calls take
            // no time and the start is at 10.7 s, the attempts at 11.7 to 15.7 are polite and the
            // one at 16.7 is forced.
            if (NowInWholeSeconds() > deadline)
            {
                force = true;
            }
        }
    }
    catch (const std::exception& error)
    {
        // The exception ends the sequence here and is not passed on, so the caller can go on to
        // release the kernel.
        LogError(fmt::format("Kernel stop: Stopping sequence failed with: {}", error.what()));
    }
    catch (...)
    {
        LogError("Unknown exception was thrown during stopping sequence");
    }
}

int CService::main(const std::vector<std::string>&)
{
    std::shared_ptr<Brix::Common::Library::Service::CResourceCollection> resources;
    std::shared_ptr<Brix::Kernel::Common::CBaseInstallConfiguration> installConfiguration;
    std::shared_ptr<Brix::Kernel::CCoreModule> kernel;
    bool loaded = false;
    auto fail = [&](const std::string& text)
    {
        // A kernel whose Load threw is released without the stop sequence; one whose Start threw
        // was loaded, so its modules are stopped first.
        if (kernel && loaded)
        {
            StopKernel(*kernel);
        }
        kernel.reset();
        LogError(text);
        return kExitFailure;
    };
    try
    {
        resources = std::make_shared<Brix::Common::Library::Service::CResourceCollection>();
        installConfiguration =
            std::make_shared<Brix::Kernel::Common::CBaseInstallConfiguration>("Telvane", "Server", true);
        resources->AddResource(installConfiguration, false);

        const std::filesystem::path logs = installConfiguration->GetProgramLogsDirectory();
        // Creates the log directory and its subdirectory in one call and accepts existing ones. It
        // must come before the loggers are set up, since their files lie in both.
        std::filesystem::create_directories(logs / "ConsoleApi");
        Brix::Common::TraceLog::TraceLogSettings settings;
        settings.traceLogFile = (logs / "trace.log").string();
        settings.consoleApiLogFile = (logs / "ConsoleApi" / "consoleapi.log").string();
        settings.maxFileSize = 10485760;
        settings.maxFiles = 100;
        settings.flushLevel = 4;
        settings.flushIntervalSeconds = 2;
        // A failure before this point has no trace log to go to and shows only on the console.
        LoggersModuleState::InitializeLoggers(settings);
        LoggersModuleState::InitializeStatusLogger((logs / "status.html").string());
        const auto logger = ServiceLogger();

        std::cout << "Loading ... " << std::flush;
        // Every schema file's descriptors must be in the generated pool before
        // any module reflects on a message; a missing one is a start-up failure.
        Brix::Common::Schemas::EnsureSchemaFilesRegistered();
        kernel = std::make_shared<Brix::Kernel::CCoreModule>(&GetServerModuleList);
        kernel->Load(resources, m_crashDumpHandler);
        // Set only after Load has returned; from here on a failure runs the stop sequence.
        loaded = true;
        std::cout << "OK" << std::endl << "Starting ... " << std::flush;
        try
        {
            kernel->Start();
        }
        catch (const std::exception& error)
        {
            // The module's own reason is kept in the trace log only; the console shows "Service
            // run-time failed with: Kernel start sequence failed".
            logger->error("Kernel start : Last starting module failed with : {}", error.what());
            throw std::runtime_error("Kernel start sequence failed");
        }
        logger->info("Kernel started");
        std::cout << "OK" << std::endl << "Running ... Press Ctrl+C to exit." << std::endl;

        // Holds the main thread until one of the termination signals arrives. They were blocked at
        // process start so that they wait for this call instead of ending the process.
        waitForTerminationRequest();

        logger->info("Termination request was received");
        std::cout << "Stopping ... " << std::flush;
        StopKernel(*kernel);
        // The kernel goes first, while the configuration and the resources it was loaded with are
        // still held here.
        kernel.reset();
        std::cout << "OK" << std::endl << "Exiting ..." << std::endl;
        installConfiguration.reset();
        resources.reset();
        return 0;
    }
    catch (const Poco::Exception& error)
    {
        // Poco::Exception derives from std::exception, so this handler must stand before the
        // general one; displayText also carries the message, which what() leaves out.
        const auto text = fmt::format("Service run-time failed with: {}", error.displayText());
        const int result = fail(text);
        std::cerr << text << std::endl;
        return result;
    }
    catch (const std::exception& error)
    {
        const auto text = fmt::format("Service run-time failed with: {}", error.what());
        const int result = fail(text);
        std::cerr << text << std::endl;
        return result;
    }
    catch (...)
    {
        const int result = fail("Unknown exception was thrown during service run-time");
        std::cerr << "Service run-time failed." << std::endl;
        return result;
    }
}

}  // namespace Brix::Service
