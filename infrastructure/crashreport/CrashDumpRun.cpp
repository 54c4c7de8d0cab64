/*
 * Thins out the crash dumps directory and sends what is left through CCrashDumpSender.
 * SendPendingCrashDumps first runs RemoveOldCrashDumps over the whole tree, then lists the top
 * directory, takes the day's count from the JSON record and works through the dumps. Both depend
 * on the newest-first order of ListCrashDumps: it decides which dumps survive the cleanup and
 * which get a place in the daily quota.
 */
#include "infrastructure/crashreport/CrashDumpRun.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <utility>

#include "infrastructure/installconfig/InstallConfiguration.h"

namespace Products::Common::Brix::CrashReport
{

namespace
{

constexpr std::size_t kDumpsPerDay = 10;
// Both limits are in bytes and inclusive: 32 is the size of the mini-dump header, 10485760 is 10 *
// 1024 * 1024.
constexpr std::uintmax_t kSmallestDump = 32;
constexpr std::uintmax_t kLargestDump = 10485760;
constexpr std::size_t kDumpsKept = 11;
constexpr auto kDumpAge = std::chrono::hours(24 * 30);
constexpr const char* kRecordFile = "crashdumps.db";

void CheckStop(const std::stop_token& stop)
{
    if (stop.stop_requested())
    {
        throw CrashDumpRunStopped();
    }
}

// The result must fit 32 characters with its terminator; the longer format used here gives 15,
// such as 20240305T140709.
std::string FormatUtc(const char* format)
{
    const std::time_t now = std::time(nullptr);
    std::tm parts = {};
    if (gmtime_r(&now, &parts) == nullptr)
    {
        throw std::runtime_error("could not convert calendar time to UTC time");
    }
    char text[32] = {};
    std::strftime(text, sizeof(text), format, &parts);
    return text;
}

// A template lets the flat and the recursive iterator, two unrelated types, share one loop. The
// write time is stored with the path, so the later sort compares fixed values. The extension must
// match exactly: x.DMP is passed over.
template <typename Iterator>
void CollectDumps(Iterator entries,
                  std::vector<std::pair<std::filesystem::file_time_type, std::string>>& dumps)
{
    for (const auto& entry : entries)
    {
        if (entry.is_regular_file() && entry.path().extension() == ".dmp")
        {
            dumps.emplace_back(entry.last_write_time(), entry.path().string());
        }
    }
}

}  // namespace

std::vector<std::string> ListCrashDumps(
    const InstallConfiguration::IInstallConfiguration& installConfiguration, bool recursive)
{
    const std::filesystem::path directory = installConfiguration.GetCrashDumpsDirectory();
    std::vector<std::pair<std::filesystem::file_time_type, std::string>> dumps;
    // Either iterator throws when the directory does not exist, and the exception leaves the
    // function.
    if (recursive)
    {
        CollectDumps(std::filesystem::recursive_directory_iterator(directory), dumps);
    }
    else
    {
        CollectDumps(std::filesystem::directory_iterator(directory), dumps);
    }
    std::sort(dumps.begin(), dumps.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::string> paths;
    paths.reserve(dumps.size());
    for (auto& dump : dumps)
    {
        paths.push_back(std::move(dump.second));
    }
    return paths;
}

void RemoveOldCrashDumps(const InstallConfiguration::IInstallConfiguration& installConfiguration,
                         spdlog::logger& logger, const std::stop_token& stop)
{
    // File times and the limit are both taken in UTC.
    const auto limit = std::chrono::system_clock::now() - kDumpAge;
    const auto dumps = ListCrashDumps(installConfiguration, true);
    for (std::size_t i = 0; i < dumps.size(); ++i)
    {
        CheckStop(stop);
        const auto written = std::chrono::file_clock::to_sys(std::filesystem::last_write_time(dumps[i]));
        // The index is the rank by age: the twelfth dump (i = 11) goes even if it is an hour old,
        // and one of 31 days goes even if it is the newest.
        if (i < kDumpsKept && written >= limit)
        {
            continue;
        }
        std::error_code error;
        if (std::filesystem::remove(dumps[i], error))
        {
            logger.info("Successfully removed old file {}", dumps[i]);
        }
        else
        {
            logger.warn("Failed to remove old file {} with error: {}", dumps[i], error.message());
        }
    }
}

void SendPendingCrashDumps(const InstallConfiguration::IInstallConfiguration& installConfiguration,
                           const CrashDumpTransportSettings& transport, const std::string& modules,
                           spdlog::logger& logger, const std::stop_token& stop)
{
    RemoveOldCrashDumps(installConfiguration, logger, stop);
    CCrashDumpSender sender(installConfiguration, transport, modules);
    // Taken once, so a run that passes midnight keeps counting against the day on which it began.
    const std::string today = FormatUtc("%Y%m%d");
    const auto dumps = ListCrashDumps(installConfiguration, false);
    const std::filesystem::path recordPath =
        std::filesystem::path(installConfiguration.GetCrashDumpsDirectory()) / kRecordFile;

    // Stays null when there are no dumps or no record file; the first dump sent turns it into an
    // object.
    nlohmann::json record;
    if (!dumps.empty() && std::filesystem::is_regular_file(recordPath))
    {
        std::ifstream file(recordPath, std::ios::binary);
        record = nlohmann::json::parse(file);
    }
    std::size_t sentToday = 0;
    if (record.is_object() && record.contains(today) && record[today].is_array())
    {
        sentToday = record[today].size();
        logger.info("There were {} crash dumps already sent today ({})", sentToday, today);
    }

    for (const auto& dump : dumps)
    {
        // Kept outside the try block below, whose handler for std::exception would swallow the
        // stop.
        CheckStop(stop);
        if (sentToday >= kDumpsPerDay)
        {
            logger.info("Skiping crash dump {}", dump);
        }
        else
        {
            // The header is not null even for a short file, whose missing bytes read as zero; the
            // size check then rejects the file before the signature is looked at.
            const auto header = CCrashDumpSender::ReadMinidumpHeader(dump);
            const std::uintmax_t size = std::filesystem::file_size(dump);
            if (size < kSmallestDump || size > kLargestDump)
            {
                logger.warn("Ignoring crash dump {} due to its invalid size.", dump);
            }
            else if (header->Signature != ICrashDumpSender::kMinidumpSignature)
            {
                logger.warn("Ignoring crash dump {} due to its invalid content.", dump);
            }
            else
            {
                // Counted before the attempt, so a failure uses up quota in this run but is not
                // recorded. With 8 recorded, one failure and one success reach the limit of 10,
                // while the record grows to 9.
                ++sentToday;
                try
                {
                    logger.info("Sending crash dump {} (dump size: {})", dump, size);
                    sender.SendCrashDump(header, dump);
                    logger.info("Successfully sent crash dump {}", dump);
                    if (record.is_null())
                    {
                        record = nlohmann::json::object();
                    }
                    auto& day = record[today];
                    if (day.is_null())
                    {
                        day = nlohmann::json::array();
                    }
                    // The record then looks like {"20240305":[{"20240305T140709":"a.dmp"}]}; the
                    // length of the day's array is the count the next run starts from.
                    day.push_back(nlohmann::json::object(
                        {{FormatUtc("%Y%m%dT%H%M%S"), std::filesystem::path(dump).filename().string()}}));
                    // The record is rewritten after each dump sent, so a stop between dumps keeps
                    // the count. The text is made before the file is truncated, so an error in
                    // dump() leaves the earlier record in place.
                    const std::string text = record.dump();
                    std::ofstream(recordPath, std::ios::binary | std::ios::trunc) << text;
                }
                catch (const std::exception& error)
                {
                    logger.warn("Failed to send crash dump {} with error: {}", dump, error.what());
                    // Skips the removal below, so the dump stays for a later run. Dumps that were
                    // sent, ignored or over the quota go on to be removed.
                    continue;
                }
            }
        }
        std::error_code error;
        if (!std::filesystem::remove(dump, error))
        {
            logger.warn("Failed to remove file {} with error: {}", dump, error.message());
        }
    }
}

}  // namespace Products::Common::Brix::CrashReport
