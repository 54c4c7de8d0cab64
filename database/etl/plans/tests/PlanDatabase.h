#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "database/etl/invoker/ETLInternalLogItem.h"
#include "database/etl/testing/PlanRun.h"
#include "database/testing/SharedInstalledDatabase.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL::Testing
{

/// The plan tests' session on the shared installed database (one open
/// transaction, rolled back at the end), with built-in MySQL plans run on it.
class CPlanDatabase
{
public:
    CPlanDatabase() : connection(database.Connection()) {}

    /// The first column of the first row as an integer (-1 when no row).
    long long Scalar(const std::string& sql);
    /// The statement's rows as "a|b;c|d".
    std::string Rows(const std::string& sql);
    void Exec(const std::string& sql);

    /// Runs the built-in MySQL plan of the log type over the logs, with the
    /// run options.
    void RunPlan(std::int32_t logType, const std::vector<ETLUtils::CETLInternalLogItem>& logs);

    /// The log of the type with the values of the number, from the source,
    /// with sequence number 10 + number, the key frame number and the CSN.
    static ETLUtils::CETLInternalLogItem Log(std::int32_t logType, int number, std::int32_t source,
                                             std::int64_t keyFrame, std::int64_t csn);

    /// A log of the mute plan type (number 1, computer 71) that mutes or
    /// unmutes the detection of the CSN.
    static ETLUtils::CETLInternalLogItem MuteLog(std::int32_t logType, std::int64_t threatCsn, bool muted,
                                                 std::int64_t csn);

    Brix::Testing::CSharedInstalledDatabase database;
    otl_connect& connection;
    Brix::Testing::PlanRunOptions runOptions;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL::Testing
