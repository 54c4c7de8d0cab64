#pragma once

#include <cstdint>
#include <span>

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

/// One registration of a built-in plan text: a log type under one database
/// type (0 MySQL, 1 Microsoft SQL Server). A text shared by both database
/// types is one constant that two registrations name.
struct GeneratedPlan
{
    std::int32_t logType;
    std::int32_t databaseType;
    const char* text;
};

/// The plans generated at build time from the plan registry data file.
std::span<const GeneratedPlan> GeneratedPlans();

/// The hand-written plans (HIPSAGREGATED_EVENT, THREATSMUTE2_EVENT,
/// THREATSMUTEGROUP_EVENT), one text per database type, embedded from their
/// plan files at build time.
std::span<const GeneratedPlan> HandWrittenPlans();

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
