#pragma once

// The binding and mapper tests' session on the shared installed database
// (one open transaction, rolled back after each test), with short helpers
// for statements, rows and uuids, and a logger whose lines the tests read.

#include <gtest/gtest.h>

#include <spdlog/logger.h>
#include <spdlog/sinks/base_sink.h>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "database/dialect/DatabaseType.h"
#include "database/testing/ResultRows.h"
#include "database/testing/SharedInstalledDatabase.h"
#include "database/testing/UuidLiteral.h"

namespace Brix::Testing
{

inline constexpr auto kMySql = Brix::Database::Common::DAL::OdbcOtl::DatabaseType::MySQL;
inline constexpr auto kMsSql = Brix::Database::Common::DAL::OdbcOtl::DatabaseType::MSSQL;

/// The uuid text whose last digits hold the number.
inline std::string UuidText(int number)
{
    char digits[13];
    std::snprintf(digits, sizeof digits, "%012x", static_cast<unsigned>(number));
    return std::string("00000000-0000-0000-0000-") + digits;
}

/// A uuid text as the rows show its bytes: upper-case hex without dashes.
inline std::string Hex(const std::string& uuid)
{
    std::string hex;
    for (const char c : uuid)
        if (c != '-')
            hex += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return hex;
}

using Brix::Testing::UuidLiteral;

/// Keeps every line written to its logger, level name first ("warning: ...").
class CLineSink : public spdlog::sinks::base_sink<std::mutex>
{
public:
    std::vector<std::string> lines;

protected:
    void sink_it_(const spdlog::details::log_msg& message) override
    {
        lines.push_back(std::string(spdlog::level::to_string_view(message.level).data()) + ": " +
                        std::string(message.payload.data(), message.payload.size()));
    }
    void flush_() override {}
};

class RolledBackSessionTest : public ::testing::Test
{
protected:
    RolledBackSessionTest()
        : connection(m_database.Connection()),
          sink(std::make_shared<CLineSink>()),
          logger(std::make_shared<spdlog::logger>("authentication-test", sink))
    {
        logger->set_level(spdlog::level::trace);
    }

    void Exec(const std::string& sql) { connection.direct_exec(sql.c_str()); }
    /// The statement's rows as "a|b;c|d" (see RowsText).
    std::string Rows(const std::string& sql) { return RowsText(ResultRows(connection, sql)); }
    /// A row of tbl_computers_aggr for the computer, with no hardware yet.
    void AddComputerRow(int id, const std::string& uuid)
    {
        Exec("INSERT INTO tbl_computers_aggr (computer_id, computer_uuid) VALUES (" + std::to_string(id) +
             ", " + UuidLiteral(uuid) + ")");
    }
    /// The number of logged lines that begin with `start`.
    std::size_t Lines(const std::string& start) const
    {
        return static_cast<std::size_t>(std::count_if(sink->lines.begin(), sink->lines.end(),
                                                      [&](const std::string& line)
                                                      { return line.starts_with(start); }));
    }

private:
    CSharedInstalledDatabase m_database;

protected:
    otl_connect& connection;
    std::shared_ptr<CLineSink> sink;
    std::shared_ptr<spdlog::logger> logger;
};

}  // namespace Brix::Testing
