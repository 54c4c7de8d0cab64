// The compaction of the tag executor: the run decision, the renumbering of
// columns and the in-memory part under the exclusive lock, then the store
// phase (ExecutorStore.cpp) without it.
#include <spdlog/spdlog.h>

#include <stdexcept>

#include "database/tags/blockstore/CompactionNecessityInfo.h"
#include "database/tags/blockstore/Executor.h"
#include "infrastructure/logging/Stopwatch.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// The executor's figures, read when asked: used only while the executor is
/// locked exclusively, and never outliving it.
class CExecutor::CCompactionNecessityInfo : public ICompactionNecessityInfo
{
public:
    // The request time is fixed here, while the other figures are read from the executor at each
    // call.
    CCompactionNecessityInfo(CompactionTimePoint requestTime, const CExecutor* executor)
        : m_requestTime(requestTime), m_executor(executor)
    {
    }
    CompactionTimePoint GetInfoTime() const override { return m_requestTime; }
    std::optional<CompactionTimePoint> GetLastSuccessfulCompactionTime() const override
    {
        return m_executor->m_compactionState.GetLastSuccessfulCompactionTime();
    }
    std::uint64_t GetAttributeCount() const override { return m_executor->m_attrColumns.size(); }
    std::uint64_t GetDeletedAttributeCount() const override
    {
        return m_executor->m_attrColumns.CountDeleted();
    }
    std::uint64_t GetIndexDataCount() const override { return m_executor->m_index.size(); }
    std::uint64_t GetIndexMarkedDataCount() const override { return m_executor->m_index.CountOutdated(); }
    std::uint64_t GetIndexDeletedDataCount() const override
    {
        return m_executor->m_index.GetDeletedEntries().size();
    }
    // A change in either the dictionary or the index counts. Load clears both flags after reading
    // a snapshot, so only what came later is reported.
    bool HasChangesSinceCompaction() const override
    {
        return m_executor->m_attrColumns.IsModified() || m_executor->m_index.IsModified();
    }

private:
    CompactionTimePoint m_requestTime;
    const CExecutor* m_executor;
};

std::shared_ptr<ICompactionNecessityInfo> CExecutor::BuildCompactionNecessityInfo() const
{
    return std::make_shared<CCompactionNecessityInfo>(CompactionClockNow(), this);
}

// Leans towards compacting: only a strategy that answers false cancels the run. A missing
// strategy, or one that throws a std::exception, still lets it go ahead.
bool CExecutor::ShouldRunCompaction()
{
    if (!m_runStrategy)
    {
        m_logger->info("Tags::CExecutor: No CompactAsync run strategy set. Running compaction.");
        return true;
    }
    try
    {
        const auto info = BuildCompactionNecessityInfo();
        if (!m_runStrategy->ShouldRunCompaction(*info))
        {
            m_logger->info("Tags::CExecutor: Async compaction cancelled by used strategy.");
            return false;
        }
        return true;
    }
    catch (const std::exception& e)
    {
        m_logger->error("Tags::CExecutor: Async compaction strategy error '{}'. Running compaction.",
                        e.what());
        return true;
    }
}

// Compacts the dictionary first, then replays its column moves on every fragment so that bit
// positions and column ids still agree. With five columns and column 1 deleted, the move 4 to 1
// copies bit 4 into bit 1, and each fragment is then cut to four bits. The moves are returned for
// the snapshot.
CExecutor::ColumnMoves CExecutor::CompactColumns()
{
    ColumnMoves moves;
    m_attrColumns.Compact(moves);
    std::vector<FragmentPtr> fragments;
    for (const auto& [name, entry] : m_index.GetCompactionData())
    {
        fragments.push_back(entry.m_fragment);
    }
    // Read after Compact, so this is the new, smaller count.
    const std::size_t columns = m_attrColumns.size();
    for (const FragmentPtr& fragment : fragments)
    {
        // Each move fills a hole near the front from the end, so no move reads
        // a column an earlier one wrote; the old columns lie at or above the
        // new count and are cut off below.
        for (const auto& [from, to] : moves)
        {
            if (fragment->get(static_cast<std::size_t>(from)))
            {
                fragment->set(static_cast<std::size_t>(to));
            }
            else
            {
                // The target bit may still be set from the deleted attribute that held this
                // column. Without clearing it, the tag would seem to carry the attribute that
                // moved in.
                fragment->unset(static_cast<std::size_t>(to));
            }
        }
        fragment->setSizeInBits(columns);
    }
    return moves;
}

// Prepares the snapshot for the store phase. A normal run renumbers the columns, opens a new epoch
// and switches the journal tables. A retry after a failed store reuses the snapshot in
// m_compaction and leaves epoch and tables alone, because the failed run has already changed them.
// The caller holds the exclusive lock, or is Load, which runs before the executor is shared.
void CExecutor::CompactInMemory()
{
    // The null test matters for CompactFromLoad, which sets an error beforehand but has no
    // snapshot yet to reuse.
    if (!m_compaction || m_compactionState.IsNoError())
    {
        try
        {
            m_compaction = std::make_shared<CCompaction>();
            m_compaction->m_moves = CompactColumns();
            m_attrColumns.GetAll(m_compaction->m_names, m_compaction->m_deletedFlags);
        }
        catch (const std::exception&)
        {
            // The columns may be renumbered in some fragments and not in others at this point, so
            // the state must make later writes throw.
            m_compactionState.ChangeError(CompactionError::MemoryPartError);
            throw;
        }
        catch (...)
        {
            m_compactionState.ChangeError(CompactionError::MemoryPartError);
            throw std::logic_error("In-memory part of compaction finished with error.");
        }
    }
    else
    {
        if (m_compactionState.GetError() == CompactionError::MemoryPartError)
        {
            throw std::logic_error(
                "Calling next In-memory part of compaction when memory errors detected in last one. ");
        }
        // An empty dictionary makes an empty snapshot; a half-filled one has
        // names and flags of different lengths.
        if (m_compaction->m_names.size() != m_compaction->m_deletedFlags.size())
        {
            throw std::logic_error("Last snapshot finished with error, but no data are available.");
        }
    }
    const bool fresh = m_compactionState.IsNoError();
    if (fresh)
    {
        ++m_epoch;
        // The outgoing header is kept in the history before Clear wipes it. In a run that takes
        // the epoch from 4 to 5, the cleared header is then given epoch 4, the one this snapshot
        // closes.
        AppendToMetadataHistory(m_metadataHeader);
    }
    // Clearing also drops block ids gathered by a failed attempt, so a retry starts with empty
    // lists.
    m_metadataHeader.Clear();
    m_metadataHeader.set_epoch(m_epoch - 1);
    // Switching again on a retry would swap the table now taking writes with the one whose changes
    // this snapshot already covers.
    if (fresh)
    {
        SwitchActivePassiveTables();
        Step(StoreStep::TablesSwitched);
    }
}

void CExecutor::CompactAsync()
{
    // Epoch, tables and state change under the exclusive lock: read them there.
    boost::unique_lock<boost::shared_mutex> lock(m_lock);
    m_logger->info("Async compaction starting. Current epoch is {}, current active table is '{}'.", m_epoch,
                   m_activeTable);
    // This branch only logs; stopping the run is left to CheckCompactionErrors below.
    if (m_compactionState.GetError() == CompactionError::ExternalMemoryError)
    {
        m_logger->error("Tags::CExecutor: Executor in memory data are corrupted. Compaction cancelled.");
    }
    m_compactionState.MarkNewCompactionStart();
    if (!ShouldRunCompaction())
    {
        return;
    }
    // Must not wait here. A running compaction holds this mutex and takes m_lock again at its end,
    // so waiting with m_lock held would deadlock the two, and would block queries until then.
    std::unique_lock<std::mutex> compacting(m_compactionMutex, std::try_to_lock);
    if (!compacting.owns_lock())
    {
        m_logger->info("Tags::CExecutor: Another async compaction is still running!");
        return;
    }
    // Placed before the try block, so a refusal here leaves the recorded error as it is instead of
    // requesting GeneralError.
    CheckCompactionErrors();
    const Brix::Common::TraceLog::CStopwatch stopwatch;
    try
    {
        m_index.SetCompactionRunning(true);
        CompactInMemory();
        m_logger->info("Tags::CExecutor: Index after memory compaction: {}",
                       m_index.GetMemoryReport().second);
        m_logger->info("Tags::CExecutor: Dictionary after memory compaction: {}",
                       m_attrColumns.GetMemoryReport().second);
        // The slow database work runs without the reader/writer lock, so queries and updates go
        // on. The compaction mutex stays held and keeps a second run out.
        lock.unlock();
        StoreCompaction();
        // If the store phase returns with an error still set, the index stays in compaction mode,
        // as it also does after an exception.
        if (m_compactionState.IsNoError())
        {
            // Writers change the index meanwhile: leave compaction mode under the lock.
            lock.lock();
            m_index.SetCompactionRunning(false);
        }
    }
    catch (const std::exception& e)
    {
        m_logger->error("Tags::CExecutor: Async compaction failed with '{}'!", e.what());
        m_compactionState.RequestErrorChange(CompactionError::GeneralError);
        throw;
    }
    // The lock is held here only if the block above took it again, and unlocking a lock that isn't
    // owned throws.
    if (lock.owns_lock())
    {
        lock.unlock();
    }
    compacting.unlock();
    m_logger->info(
        "Tags::CExecutor: Async compaction finished. Current epoch is {}, current active table is '{}'.Takes "
        "{:c}.",
        m_epoch, m_activeTable, stopwatch.Elapsed());
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
