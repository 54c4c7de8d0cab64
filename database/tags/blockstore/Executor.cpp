/*
 * Sets up the tag executor and supplies the small steps that updates, compaction and loading
 * share: journal writes for one tag, the metadata record, the removal of retired blocks and the
 * check that refuses writes after a failure. Journal rows go to whatever table m_activeTable names
 * at that moment, so a table switch decides which journal a change lands in. Database work is
 * ordered so that in-memory bookkeeping is given up only after the matching delete has succeeded.
 * The two hooks live in process-wide slots and are shared by all executors.
 */
#include "database/tags/blockstore/Executor.h"

#include <spdlog/spdlog.h>

#include <stdexcept>

#include "database/tags/blockstore/DefaultCompactAsyncRunStrategy.h"
#include "infrastructure/logging/LoggersModuleState.h"
#include "infrastructure/utilities/CpuIdentification.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{
/// The removal marker of a journal entry: an all-ones word at position 0xFFFFFFFF.
constexpr std::int64_t kMarkerWord = -1;
constexpr std::uint64_t kMarkerIndex = 0xFFFFFFFF;

// A function-local static is built on first use, so the slot is ready whenever a caller first
// reaches for it.
std::function<void(CExecutor::StoreStep)>& StoreStepHook()
{
    static std::function<void(CExecutor::StoreStep)> hook;
    return hook;
}

std::function<void()>& CommitHookSlot()
{
    static std::function<void()> hook;
    return hook;
}
}  // namespace

// Members are initialised in the order the class declares them. The recycler is declared before
// the block manager, so the raw pointer handed to the manager is already valid here.
CExecutor::CExecutor(std::shared_ptr<Brix::Common::Database::ITagsMapper> mapper)
    : m_mapper(std::move(mapper)),
      m_runStrategy(std::make_shared<CDefaultCompactAsyncRunStrategy>()),
      m_blockRecycler(std::make_shared<CImmediateBlockRecycler>()),
      m_blockManager(std::make_shared<CBlockManager>(m_blockRecycler.get())),
      m_logger(Brix::Common::TraceLog::LoggersModuleState::GetLoggerForScope(
          Brix::Common::TraceLog::LoggerScope::Database))
{
    namespace Library = Brix::Common::Library;
    // None of the branches below returns, so each of them reaches the release of this handle at
    // the end.
    const Library::ProcessorInfoHandle info = Library::CreateProcessorInfo();
    if (!Library::IsProcessorIdentified(info))
    {
        m_logger->error("Tags::CExecutor: Unknown CPU. Using implemented functions.");
    }
    else if (Library::UseAdvancedInstructionSet(info))
    {
        m_logger->info("Tags::CExecutor: Using advanced instruction set. CPU is {} {}",
                       Library::GetProcessorVendor(info), Library::GetProcessorBrand(info));
        // The flag stays false for an unknown CPU as well as for one without the instructions,
        // which leaves CountTagUsage on the portable counting.
        m_advancedInstructionSet = true;
    }
    else
    {
        m_logger->info(
            "Tags::CExecutor: No advanced instruction set detected. Using implemented functions. CPU is {} "
            "{}",
            Library::GetProcessorVendor(info), Library::GetProcessorBrand(info));
    }
    Library::DeleteProcessorInfo(info);
}

// The block manager holds a plain pointer to the recycler: it goes first.
CExecutor::~CExecutor()
{
    m_blockManager.reset();
}

void CExecutor::SetRunStrategy(std::shared_ptr<ICompactAsyncRunStrategy> strategy)
{
    // CompactAsync reads the strategy under this same lock, so it can't be swapped between the
    // null test and the call.
    boost::unique_lock<boost::shared_mutex> lock(m_lock);
    m_runStrategy = std::move(strategy);
}

void CExecutor::SetStoreStepHook(std::function<void(StoreStep step)> hook)
{
    StoreStepHook() = std::move(hook);
}

void CExecutor::SetCommitHook(std::function<void()> hook)
{
    CommitHookSlot() = std::move(hook);
}

void CExecutor::RunCommitHook()
{
    // Calling an empty std::function throws std::bad_function_call, hence the test first.
    if (CommitHookSlot())
    {
        CommitHookSlot()();
    }
}

void CExecutor::Step(StoreStep step)
{
    if (StoreStepHook())
    {
        StoreStepHook()(step);
    }
}

// Only the two memory errors block the caller. A GeneralError, as left by a failed store phase,
// falls through to the default, so writes go on and a later compaction can retry.
void CExecutor::CheckCompactionErrors() const
{
    switch (m_compactionState.GetError())
    {
        case CompactionError::MemoryPartError:
            throw std::runtime_error(
                "Operation not possible because of memory errors detected in last compaction.");
        case CompactionError::ExternalMemoryError:
            throw std::runtime_error("Operation not possible because of memory errors detected.");
        default:
            return;
    }
}

// Stores a fragment as its non-zero words, each with its position: words 5, 0, 9 become the rows
// (5, 0) and (9, 2). ApplyJournalTable starts from a new fragment and puts each word back by
// position, so the gaps need no rows. The mapper must not be null here.
void CExecutor::WriteEntryJournal(const std::string& tag, const Fragment& fragment)
{
    std::vector<Brix::Common::Database::ITagsMapper::FrameWord> words;
    for (std::size_t k = 0; k < fragment.numberOfWords(); ++k)
    {
        const unsigned long word = fragment.getWord(k);
        if (word != 0)
        {
            words.push_back({static_cast<std::int64_t>(word), k});
        }
    }
    m_mapper->StoreFrame(tag, words, m_activeTable);
}

void CExecutor::RemoveEntry(const std::string& tag)
{
    bool removed = false;
    m_index.Remove(tag, removed);
    // The marker is written only if the index really dropped the tag, so removing an unknown tag
    // leaves no trace in the journal.
    if (removed && m_mapper)
    {
        m_mapper->StoreFrame(tag, {{kMarkerWord, kMarkerIndex}}, m_activeTable);
    }
}

void CExecutor::StoreMetadata()
{
    const std::string bytes = m_metadataHeader.SerializeAsString();
    // The record is stored under m_epoch - 1, the epoch its snapshot closes. At epoch 0 the
    // unsigned subtraction would wrap round to the largest value.
    if (m_epoch == 0)
    {
        throw std::runtime_error("StoreMetadata called in invalid state");
    }
    if (m_mapper)
    {
        m_mapper->StoreMetadata(static_cast<std::uint32_t>(bytes.size()),
                                reinterpret_cast<const std::uint8_t*>(bytes.data()), m_epoch - 1);
    }
}

void CExecutor::DropEvictedBlocks()
{
    // A block leaves the database before its memory and before the recycler
    // forgets it, so a failure here leaves it to the next eviction.
    const std::vector<std::int32_t> ids = m_blockRecycler->GetDrainBlocks();
    if (m_mapper)
    {
        m_mapper->DeleteData(ids);
    }
    m_blockRecycler->EraseEvictedBlocks(ids);
    m_blockManager->EvictBlocks(ids);
    // Metadata follows the same order as the blocks: the recycler forgets the epochs only after
    // the deletes, so a throw keeps them listed for the next call.
    const std::vector<std::uint64_t> epochs = m_blockRecycler->GetMetadataDrainBlocks();
    if (m_mapper)
    {
        for (const std::uint64_t epoch : epochs)
        {
            m_mapper->DeleteMetadataUpToEpoch(epoch);
        }
    }
    m_blockRecycler->EraseEvictedMetadataBlocks(epochs);
}

// Ids 3 and 7 give "[3 7 ]", and an empty list gives "[]".
std::string CExecutor::IdListText(const google::protobuf::RepeatedField<std::int32_t>& ids)
{
    std::string text = "[";
    for (const std::int32_t id : ids)
    {
        text += std::to_string(id) + " ";
    }
    return text + "]";
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
