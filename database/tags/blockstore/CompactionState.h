#pragma once

#include <memory>
#include <optional>

#include "database/tags/blockstore/CompactionError.h"
#include "database/tags/blockstore/CompactionTime.h"

namespace spdlog
{
class logger;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// The compaction bookkeeping of the tag executor (its CExecutor::CCompactionState):
/// the error of the last compaction, the start of the running one and the
/// start of the last successful one. No lock: the executor calls it under its
/// own locks. Nothing of it is stored.
class CCompactionState
{
public:
    CCompactionState();

    /// Remembers now as the start of the running compaction.
    void MarkNewCompactionStart();
    /// The running compaction's start (now when none was marked) becomes the
    /// last success; the error becomes NoError.
    void ChangeToSuccess();
    /// Sets the error whatever it was.
    void ChangeError(CompactionError error);
    /// Sets the error only while it is NoError; otherwise logs and keeps it.
    void RequestErrorChange(CompactionError error);
    bool IsNoError() const { return m_error == CompactionError::NoError; }
    bool IsInMemoryDataValid() const { return m_error != CompactionError::ExternalMemoryError; }
    CompactionError GetError() const { return m_error; }
    std::optional<CompactionTimePoint> GetCompactionStartTime() const { return m_compactionStart; }
    std::optional<CompactionTimePoint> GetLastSuccessfulCompactionTime() const { return m_lastSuccessStart; }

private:
    CompactionError m_error = CompactionError::NoError;
    std::shared_ptr<spdlog::logger> m_logger;
    std::optional<CompactionTimePoint> m_compactionStart;
    std::optional<CompactionTimePoint> m_lastSuccessStart;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
