/*
 * Builds a small log database and drives backups and reads against it. The constructor creates the
 * tables, registers the selects for them and gives the same schema object to the mapper, so source
 * reads and backups see identical rows. Tests then add rows, run a backup through the mapper and
 * drain the resulting reader with a helper that has a time limit. Row contents are derived from
 * the key, so expected values can be computed without a query.
 */
#include "database/logmappers/tests/BackupFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "database/cleanup/ConditionFromText.h"
#include "database/connection/OtlNocommitLobStream.h"
#include "database/logmappers/DataSchemaGenerated.h"
#include "database/logmappers/FuncBuilders.h"
#include "database/odbc/OtlConnect.h"

namespace Brix::Testing
{

using namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers;
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
using Brix::Database::Common::DAL::OdbcOtl::Server::Cleanup::MakeConditionFromText;

namespace
{

// The table name is captured by value because the returned factory is stored in the schema and
// called long after this function has ended. Each call builds a new select around the row creator
// it is given.
CDataSchema::SelectFactory FactFactory(const std::string& table)
{
    return [table](CDataSchema::RowCreator creator)
    {
        auto select = std::make_shared<CSelectObjectSerializable>(std::move(creator));
        select->SetTable(table, "A");
        select->AddSelect("A.sequence_no", BuildSetSequenceNoCall());
        select->AddSelect("A.CSN", BuildSetPrimaryKeyCall());
        select->AddSelect("A.label", BuildAddSymbolStringCall(CBackupFixture::kLabel));
        select->AddSelect("A.payload", BuildAddSymbolBlobCall(CBackupFixture::kPayload));
        // The key bound, the ascending order and the limit together make paging work: with keys 1
        // to 20, from 10 and to 5 give 11 to 15, and the next page starts from 15. Without the
        // order, the limit could pick any rows above the bound and a page might skip some.
        select->SetWhere(MakeConditionFromText("A.CSN>:p1<bigint>"));
        select->SetOrder({"A.CSN"});
        select->SetLimit(":p2<bigint>");
        return select;
    };
}

}  // namespace

CBackupFixture::CBackupFixture()
    : CPooledScratchDatabase("brixlogbk"), schema(std::make_shared<CDataSchema>(DatabaseType::MySQL))
{
    ExecuteOn(
        Cs(),
        "CREATE TABLE tbl_computers_aggr (computer_id INT NOT NULL PRIMARY KEY, computer_uuid BINARY(16) NOT "
        "NULL, computer_connected DATETIME NULL, remote_host VARCHAR(255) NULL) ENGINE=InnoDB");
    // Both tables get the same columns, so one factory function serves both and the empty log type
    // differs only in having no rows.
    for (const char* table : {"tblf_backup_event", "tblf_backup_empty"})
        ExecuteOn(
            Cs(),
            std::string("CREATE TABLE ") + table +
                " (CSN BIGINT NOT NULL PRIMARY KEY, sequence_no BIGINT NOT NULL, label VARCHAR(64) NULL, "
                "payload LONGBLOB NULL) ENGINE=InnoDB");
    CDataSchemaGenerated::LoadManual(*schema);
    schema->RegisterReadDataFactory(kFactType, FactFactory("tblf_backup_event"));
    schema->RegisterReadDataFactory(kEmptyType, FactFactory("tblf_backup_empty"));
    mapper = std::make_shared<CUpgradeLogMapper>(Pool(), DatabaseType::MySQL, schema);
}

// The uuid is the number in hex, padded to 32 digits and so to 16 bytes: computer 10 ends in 0A.
// Computer 4 connected four seconds past midnight, while computer 6 has NULL. The sequence
// supplies 100000 numbers, so a larger count adds no more.
void CBackupFixture::AddComputers(int count) const
{
    ExecuteOn(Cs(),
              "INSERT INTO tbl_computers_aggr SELECT n, UNHEX(LPAD(HEX(n), 32, '0')), IF(n % 3 = 0, NULL, "
              "TIMESTAMP('2024-01-01 00:00:00') + INTERVAL n SECOND), CONCAT('host', n) FROM (SELECT a.seq + "
              "1 AS n FROM seq_0_to_99999 a) s WHERE n <= " +
                  std::to_string(count));
}

// One statement generates all rows on the server, so large tests send no payload over the
// connection. The range is part of the sequence table's name: 1 and 3 read seq_1_to_3 and give
// sequence numbers 1001 to 1003.
void CBackupFixture::AddFacts(std::int64_t first, std::int64_t last, std::size_t payloadBytes) const
{
    ExecuteOn(Cs(),
              "INSERT INTO tblf_backup_event (CSN, sequence_no, label, payload) SELECT seq, seq + 1000, "
              "CONCAT('L', seq), REPEAT('p', " +
                  std::to_string(payloadBytes) + ") FROM seq_" + std::to_string(first) + "_to_" +
                  std::to_string(last));
}

void CBackupFixture::AddFact(std::int64_t csn, const std::string& payload) const
{
    otl_connect connection;
    connection.rlogon(Cs().c_str(), 0);
    {
        // The block ends the stream's life before the commit, so the insert is finished by then.
        // The large object buffer follows the payload, and the extra byte keeps its size above
        // zero for an empty one.
        Brix::Database::Common::DAL::OdbcOtl::COtlNocommitLobStream stream(
            1,
            "INSERT INTO tblf_backup_event (CSN, sequence_no, label, payload) VALUES (:csn<bigint>, "
            ":seq<bigint>, "
            ":label<char[64]>, :payload<raw_long>)",
            connection, false, static_cast<int>(payload.size() + 1));
        stream << static_cast<long long>(csn) << static_cast<long long>(csn + 1000)
               << "L" + std::to_string(csn) << payload;
    }
    // The logon turned auto-commit off, so without this the row would be lost with the connection.
    connection.commit();
}

// Takes the key because the label contains it: key 9 has the label "L9" and key 10 the longer
// "L10". Tests that compute exact sizes need the value for each key.
std::size_t CBackupFixture::FactOverhead(std::int64_t csn)
{
    Brix::Common::Logs::CSymbolContainer symbols;
    symbols.AddString(kLabel, "L" + std::to_string(csn));
    symbols.AddBlob(kPayload, "");
    return symbols.GetBinarySize();
}

void CBackupFixture::Backup(IUpgradeLogMapper::ILogBackup& backup, const std::vector<std::int32_t>& logTypes,
                            std::uint64_t budget) const
{
    Brix::Common::Database::CStarSchemaComparison comparison;
    comparison.changedLogTypes = logTypes;
    backup.BackupOldLogs(comparison, budget, *mapper, schema);
}

std::vector<LogRow> CBackupFixture::ReadSource(std::int32_t logType) const
{
    // Keys start above -1, so a row with key 0 is included, and the limit is far beyond what a
    // test inserts.
    return mapper->ReadData(-1, 100000000000, logType, schema);
}

CReadBack ReadBack(const Brix::Common::Database::BackupReader& reader)
{
    auto done = std::async(std::launch::async,
                           [reader]
                           {
                               // Entry i of `results` and of `sizes` belong to the same call,
                               // while `rows` joins all batches: batches of 3 and 2 rows give
                               // sizes 3 and 2 and five rows. The end is tested after the rows are
                               // appended, so rows delivered with the last result are kept.
                               CReadBack result;
                               for (;;)
                               {
                                   std::vector<Brix::Common::Database::CBackedUpRow> rows;
                                   result.results.push_back(reader(rows));
                                   result.sizes.push_back(rows.size());
                                   result.rows.insert(result.rows.end(), rows.begin(), rows.end());
                                   if (result.results.back().last)
                                       return result;
                               }
                           });
    if (done.wait_for(std::chrono::seconds(120)) != std::future_status::ready)
    {
        ADD_FAILURE() << "the reader did not report its end";
        // Returning or throwing here would not help: the destructor of a future from std::async
        // waits for its thread, so the test would hang after all.
        std::abort();
    }
    // Rethrows an exception that the reader raised on the other thread, so tests can expect it
    // from this call.
    return done.get();
}

}  // namespace Brix::Testing
