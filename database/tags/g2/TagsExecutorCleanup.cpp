// The cleanup loop of the tags executor: removes the ids of objects that no
// longer exist, in passes short enough for tag writes to interleave with it.

#include <spdlog/spdlog.h>

#include <boost/chrono.hpp>
#include <boost/make_shared.hpp>
#include <boost/thread/thread.hpp>

#include "database/tags/g2/TagsExecutor.h"
#include "database/tags/g2/interfaces/TagsG2DataMapper.h"
#include "infrastructure/logging/Stopwatch.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::TagsG2
{

using Brix::Common::TraceLog::CStopwatch;

namespace
{
// The pause between passes lets other writers and the database catch up.
constexpr boost::chrono::milliseconds kPauseBetweenPasses(200);
}  // namespace

void TagsExecutor::InternalRunCleanup(const ExistingIdsProvider& provider)
{
    m_logger->info("TagsExecutor::InternalRunCleanup: Starting.");
    std::uint64_t loop = 0;
    while (!boost::this_thread::interruption_requested())
    {
        CleanupCounts cleanupCounts;
        bool cleanupFullDone = false;
        {
            // Each pass holds the writer mutex from the copy to the
            // publication; the provider takes the hierarchies' locks under it.
            std::unique_lock lock(m_writerMutex);
            auto copy = boost::make_shared<TagsIndex>(*GetIndex());
            CStopwatch stopwatch;
            roaring::Roaring existing;
            provider(existing);
            const auto existingDuration = stopwatch.Restart();
            cleanupFullDone = copy->RunCleanupStep(existing, cleanupCounts);
            const auto cleanupDuration = stopwatch.Restart();
            SaveCounts saveCounts{};
            Rows rows;
            rows.reserve(cleanupCounts.Cleaned);
            copy->CollectChangedRows(rows, saveCounts);
            const auto collectDuration = stopwatch.Restart();
            if (!rows.empty())
                m_mapper->Write(rows);
            const auto writeDuration = stopwatch.Elapsed();
            Publish(copy);
            m_logger->info(
                "TagsExecutor::InternalRunCleanup: Loop {}: ExistingObjectsBitmapDuration: {:w}, "
                "CleanupDuration: {:w}, CollectChangedRowsDuration: {:w}, DatabaseWriteDuration: {}, "
                "SaveCounts: {}, CleanupCounts: {}, cleanupFullDone: {}",
                loop, existingDuration, cleanupDuration, collectDuration, writeDuration, saveCounts,
                cleanupCounts, cleanupFullDone);
            if (boost::this_thread::interruption_requested())
            {
                m_logger->info("TagsExecutor::InternalRunCleanup: Interruption requested.");
                return;
            }
        }
        ++loop;
        if (cleanupFullDone)
        {
            m_logger->info("TagsExecutor::InternalRunCleanup: Done.");
            return;
        }
        // An interruption point: a stop request ends the run here with
        // boost::thread_interrupted.
        boost::this_thread::sleep_for(kPauseBetweenPasses);
    }
    m_logger->info("TagsExecutor::InternalRunCleanup: Interruption requested.");
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::TagsG2
