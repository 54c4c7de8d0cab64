#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include <boost/unordered_map.hpp>

#include "database/etl/imprint/MemoryTableImprint.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

/// The imprints of the server: one per known text dimension table, empty at
/// first. The logs ETL and the client-task aggregation share one manager
/// from different threads, so it and its imprints share one lock.
class CMemoryTableImprintManager
{
public:
    CMemoryTableImprintManager();

    /// The imprint of the table; empty for a table without one.
    std::shared_ptr<CMemoryTableInprint> Find(const std::string& tableName) const;
    /// 8 bytes per pair held, over every imprint.
    std::uint64_t GetMemoryUsed() const;
    /// Empties every imprint, so that the next scans fill them from the
    /// tables again. For a plan run whose transaction was rolled back: the
    /// pairs it merged name rows that the rollback removed, and a later run
    /// would take them as stored.
    void Clear();

private:
    std::shared_ptr<std::mutex> m_lock;
    boost::unordered_map<std::string, std::shared_ptr<CMemoryTableInprint>> m_imprints;
};

/// Whether the name is one of the seven text dimension tables (exactly).
bool IsTextDimensionTable(const std::string& tableName);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
