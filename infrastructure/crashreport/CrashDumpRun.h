#pragma once
// The crash-dump sending run: deletes old dumps, sends at most ten a UTC day
// to the crash-report service, records what it sent in "crashdumps.db" and
// deletes what it has dealt with. Both operations check `stop` before each
// dump and unwind with an exception when a stop was requested.

#include <stop_token>
#include <string>
#include <vector>

#include "infrastructure/crashreport/CrashDumpSender.h"

namespace spdlog
{
class logger;
}

namespace Products::Common::Brix::CrashReport
{

/// The ".dmp" files of the crash dumps directory (and its subdirectories
/// when `recursive`), newest first.
std::vector<std::string> ListCrashDumps(
    const InstallConfiguration::IInstallConfiguration& installConfiguration, bool recursive);

/// Deletes every dump older than 30 days and every dump beyond the eleven
/// newest, in subdirectories too.
void RemoveOldCrashDumps(const InstallConfiguration::IInstallConfiguration& installConfiguration,
                         spdlog::logger& logger, const std::stop_token& stop = {});

/// One run over the dumps directly in the crash dumps directory.
void SendPendingCrashDumps(const InstallConfiguration::IInstallConfiguration& installConfiguration,
                           const CrashDumpTransportSettings& transport, const std::string& modules,
                           spdlog::logger& logger, const std::stop_token& stop = {});

/// Thrown when a stop was requested during a run.
class CrashDumpRunStopped : public std::runtime_error
{
public:
    CrashDumpRunStopped() : std::runtime_error("Crash dumps run was interrupted") {}
};

}  // namespace Products::Common::Brix::CrashReport
