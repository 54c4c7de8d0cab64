#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "database/logmappers/DataSchema.h"
#include "database/logmappers/UpgradeLogMapper.h"
#include "database/pool/tests/PoolTestSupport.h"
#include "database/starschema/interfaces/StarSchema.h"

namespace Brix::Testing
{

/// A scratch database with the logs of two log types: the computer
/// connected event (6) over tbl_computers_aggr, read by the built-in
/// factories, and a fact table tblf_backup_event read by a factory the
/// fixture registers under kFactType: sequence_no, CSN, the label
/// (symbol kLabel) and the payload (symbol kPayload). kEmptyType reads an
/// empty copy of the fact table.
struct CBackupFixture : CPooledScratchDatabase
{
    static constexpr std::int32_t kConnectedType = 6;
    static constexpr std::int32_t kFactType = 122;
    static constexpr std::int32_t kEmptyType = 101;
    static constexpr std::int32_t kLabel = 1;
    static constexpr std::int32_t kPayload = 2;

    CBackupFixture();

    /// Adds computers 1..count to tbl_computers_aggr; every third never connected.
    void AddComputers(int count) const;
    /// Adds fact rows first..last (CSN and sequence_no = CSN + 1000), label
    /// "L<CSN>", payload of `payloadBytes` bytes repeating 'p'.
    void AddFacts(std::int64_t first, std::int64_t last, std::size_t payloadBytes) const;
    /// Adds one fact row with the given payload bytes, bound as a value.
    void AddFact(std::int64_t csn, const std::string& payload) const;

    /// The symbol data length of a fact row whose payload is empty.
    static std::size_t FactOverhead(std::int64_t csn);

    /// The backup of the given log types, budget `budget`, through the mapper.
    void Backup(
        Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers::IUpgradeLogMapper::ILogBackup& backup,
        const std::vector<std::int32_t>& logTypes, std::uint64_t budget) const;
    /// Every row that the read schema reads for the log type, in reading order.
    std::vector<Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers::LogRow> ReadSource(
        std::int32_t logType) const;

    std::shared_ptr<Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers::CDataSchema> schema;
    std::shared_ptr<Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers::CUpgradeLogMapper> mapper;
};

/// The rows and results of a reader called until it reports the end.
struct CReadBack
{
    std::vector<Brix::Common::Database::CBackedUpRow> rows;
    std::vector<Brix::Common::Database::CBackupBatch> results;
    std::vector<std::size_t> sizes;
};

/// Calls the reader until a result has `last` set, on a thread of its own
/// so that a reader that never returns fails the test instead of hanging it.
CReadBack ReadBack(const Brix::Common::Database::BackupReader& reader);

}  // namespace Brix::Testing
