/*
 * Checks how analysis records are read by their hashes: first the text of the select, then the
 * records that come back from a MySQL database. The text depends only on the engine and the number
 * of hashes, so that test works with a null pool. The reading test turns each record into one line
 * of text, so a single comparison covers all eight selected columns.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "database/etl/mappers/LogProcessingMapper.h"
#include "database/etl/mappers/testing/InstalledDatabase.h"

namespace Brix::Testing
{
namespace
{

using Brix::Common::Database::AnalysisRecord;
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
using Brix::Database::Common::DAL::OdbcOtl::Server::CLogProcessingMapper;

// Joins the fields with '|' in the order of the selected columns. A row whose columns are null
// reads aa|1970-01-01 00:00:00|0|0|0|0|0|0.
std::string Text(const AnalysisRecord& r)
{
    const auto& t = r.AnalysisTimestamp;
    // A four-digit year gives 19 characters and the terminator; snprintf would cut a longer text
    // at 32 bytes.
    char time[32];
    std::snprintf(time, sizeof time, "%04d-%02d-%02d %02d:%02d:%02d", t.year(), t.month(), t.day(), t.hour(),
                  t.minute(), t.second());
    return r.AnalysedHash + "|" + time + "|" + std::to_string(r.AnalysisState) + "|" +
           std::to_string(r.AnalysisKey) + "|" + std::to_string(r.AnalysisProgressSerialNumber) + "|" +
           std::to_string(r.AnalysisPermissions) + "|" + std::to_string(r.Score) + "|" +
           std::to_string(r.AnalysisResultSerialNumber);
}

TEST(LogProcessingMapperTest, StatementNumbersOnePlaceholderPerHashForEitherEngine)
{
    DatabaseLog();
    const std::string columns =
        "SELECT AnalysedHash, AnalysisTimestamp, AnalysisState, AnalysisKey, AnalysisProgressSerialNumber, "
        "AnalysisPermissions, Score, AnalysisResultSerialNumber ";
    // Placeholders count from 1, so three hashes give p1 to p3. Only SQL Server gets the dbo.
    // prefix.
    EXPECT_EQ(CLogProcessingMapper(DatabaseType::MySQL, nullptr).BuildStatement(3),
              columns +
                  "FROM tblf_durrowanalyses_status WHERE (AnalysedHash IN "
                  "(:p1<char[255]>,:p2<char[255]>,:p3<char[255]>))");
    EXPECT_EQ(CLogProcessingMapper(DatabaseType::MSSQL, nullptr).BuildStatement(1),
              columns + "FROM dbo.tblf_durrowanalyses_status WHERE (AnalysedHash IN (:p1<char[255]>))");
}

TEST(LogProcessingMapperTest, OneRecordPerStoredRowWithTheDefaultsOfNullColumns)
{
    CInstalledDatabase database("brixanalyses");
    // Two rows share the hash 'aa', one of them with nulls. 'cc' is stored but not requested, and
    // 'zz' below is requested but not stored.
    database.Execute(
        "INSERT INTO tblf_durrowanalyses_status (CSN, SourceUuid_id, AnalysedHash, AnalysisTimestamp, "
        "AnalysisState, AnalysisKey, AnalysisProgressSerialNumber, AnalysisPermissions, Score, "
        "AnalysisResultSerialNumber) VALUES "
        "(1, 1, 'aa', '2026-03-04 05:06:07', 2, 3, 4, 5, 6, 7), "
        "(2, 2, 'aa', NULL, NULL, NULL, NULL, NULL, NULL, NULL), "
        "(3, 1, 'bb', '2025-12-31 23:59:59', 1, 1, 1, 1, 1, 1), "
        "(4, 1, 'cc', '2024-01-01 00:00:00', 0, 0, 0, 0, 0, 0)");
    CLogProcessingMapper mapper(DatabaseType::MySQL, database.Pool());

    // Starts with three default records to show that the call replaces the content: appending
    // would leave six.
    std::vector<AnalysisRecord> analyses(3);
    mapper.ReadAnalyses({"aa", "zz", "bb"}, analyses);
    std::vector<std::string> texts;
    for (const auto& record : analyses)
        texts.push_back(Text(record));
    // The select has no ORDER BY, so the lines are sorted before the comparison.
    std::sort(texts.begin(), texts.end());
    EXPECT_THAT(texts, testing::ElementsAre("aa|1970-01-01 00:00:00|0|0|0|0|0|0",
                                            "aa|2026-03-04 05:06:07|2|3|4|5|6|7",
                                            "bb|2025-12-31 23:59:59|1|1|1|1|1|1"));

    // An empty list runs nothing: the session counts only its own counter reads.
    const auto first = database.SessionCounters().at("QUESTIONS");
    // The distance between two bare reads is the cost of one read, and the difference after the
    // call must equal it exactly.
    const auto second = database.SessionCounters().at("QUESTIONS");
    mapper.ReadAnalyses({}, analyses);
    EXPECT_TRUE(analyses.empty());
    EXPECT_EQ(database.SessionCounters().at("QUESTIONS") - second, second - first);
}

}  // namespace
}  // namespace Brix::Testing
