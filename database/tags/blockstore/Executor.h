#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <boost/thread/shared_mutex.hpp>

#include "DataDefinition/Tags/tags_proto.pb.h"
#include "database/tags/blockstore/Attribute.h"
#include "database/tags/blockstore/BlockManager.h"
#include "database/tags/blockstore/CompactAsyncRunStrategy.h"
#include "database/tags/blockstore/CompactionState.h"
#include "database/tags/blockstore/IExecutor.h"
#include "database/tags/blockstore/ImmediateBlockRecycler.h"
#include "database/tags/blockstore/Index.h"
#include "database/tags/blockstore/SnapshotHelpers.h"
#include "database/tags/blockstore/StorageBlock.h"
#include "database/tags/blockstore/TagsMapper.h"

namespace spdlog
{
class logger;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

class ICompactionNecessityInfo;

/// The first-generation tag executor: an attribute dictionary (object name
/// to column id) and an index (tag name to one bit per column), journalled
/// change by change through the tags mapper and compacted on request into a
/// snapshot of 4 MiB storage blocks plus a metadata record.
///
/// One reader/writer lock guards the dictionary and the index: queries take
/// it shared, updates and the in-memory part of a compaction exclusive. A
/// compaction mutex, only ever tried and always after the exclusive lock,
/// lets one compaction run at a time; the store phase runs without the
/// reader/writer lock, on a snapshot taken under it.
///
/// After a failed commit of new attributes (or a failed in-memory part of a
/// compaction) the executor is read-only: writes throw, queries answer.
class CExecutor : public IExecutor
{
public:
    using CCompactionState = Server::CCompactionState;
    using ColumnMoves = std::vector<std::pair<std::int32_t, std::int32_t>>;

    /// The snapshot a compaction stores: the compacted dictionary and the
    /// column moves that made it.
    struct CCompaction
    {
        std::vector<std::string> m_names;
        std::vector<bool> m_deletedFlags;
        ColumnMoves m_moves;
    };

    /// The points of the store phase at which the step hook is called.
    enum class StoreStep
    {
        TablesSwitched,
        BlockStored,
        MetadataStored,
        PassiveTruncated,
        AttributesDeleted,
    };

    static constexpr const char* kZigTable = "tbl_tags_zig";
    static constexpr const char* kZagTable = "tbl_tags_zag";

    /// mapper may be null: nothing is then read or written.
    explicit CExecutor(std::shared_ptr<Brix::Common::Database::ITagsMapper> mapper);
    ~CExecutor() override;
    CExecutor(const CExecutor&) = delete;
    CExecutor& operator=(const CExecutor&) = delete;

    void CompactAsync() override;
    void DropEvictedBlocks() override;
    void RemoveAttributes(const Names& names) override;
    void Set(const std::string& tag, const Names& names) override;
    void UnSet(const std::string& tag, const Names& names) override;
    TagCounts CountTagUsage(const Names& tags, const Names& names) override;
    void GetTagNames(Names& out) override;
    TagsOfAttributes GetTagsOfAttributes(const Names& names, bool withTags) override;
    Names Query(const ExpressionPtr& expression) override;

    /// Rebuilds the store from the newest snapshot and the journals, finishing
    /// a compaction that a stop cut off. Called once, before the executor is
    /// shared.
    void Load();

    /// Throws while the executor is read-only.
    void CheckCompactionErrors() const;

    /// Replaces the run strategy; null makes every CompactAsync compact.
    void SetRunStrategy(std::shared_ptr<ICompactAsyncRunStrategy> strategy);
    /// Makes CountTagUsage use the portable bit counting (or the built-in).
    void SetAdvancedInstructionSet(bool advanced) { m_advancedInstructionSet = advanced; }
    bool UsesAdvancedInstructionSet() const { return m_advancedInstructionSet; }

    std::uint64_t GetEpoch() const { return m_epoch; }
    const std::string& GetActiveTable() const { return m_activeTable; }
    const std::string& GetPassiveTable() const { return m_passiveTable; }
    const CCompactionState& GetCompactionState() const { return m_compactionState; }
    const std::vector<Brix::Common::DataDefinition::Tags::MetadataHeader>& GetMetadataHistory() const
    {
        return m_metadataHistory;
    }

    /// For tests only: called at each step of the store phase (a throw fails
    /// the compaction there); none by default.
    static void SetStoreStepHook(std::function<void(StoreStep step)> hook);
    /// For tests only: called in Set right before the new attributes are
    /// committed (a throw stands for a failed commit); none by default.
    static void SetCommitHook(std::function<void()> hook);

    /// A block id list of a metadata record for the load log: "[" and every
    /// id followed by one space, then "]".
    static std::string IdListText(const google::protobuf::RepeatedField<std::int32_t>& ids);

private:
    class CCompactionNecessityInfo;
    friend class CCompactionNecessityInfo;

    using MetadataHeader = Brix::Common::DataDefinition::Tags::MetadataHeader;
    using BlockHeader = Brix::Common::DataDefinition::Tags::BlockHeader;
    using HeaderMap = std::map<std::string, BlockHeader>;

    // Journal writes of updates.
    void WriteEntryJournal(const std::string& tag, const Fragment& fragment);
    void RemoveEntry(const std::string& tag);
    /// Whether the dictionary entry of the name fits an empty dictionary block.
    static bool FitsDictionaryBlock(const std::string& name);

    // Compaction planning and the in-memory part.
    std::shared_ptr<ICompactionNecessityInfo> BuildCompactionNecessityInfo() const;
    bool ShouldRunCompaction();
    ColumnMoves CompactColumns();
    void CompactInMemory();

    // The store phase.
    void SwitchActivePassiveTables();
    std::pair<BlockHeader, std::uint64_t> MakeIndexBlockHeader(const std::string& name,
                                                               const Fragment& fragment) const;
    void BuildIndexBlockHeaders(std::vector<std::pair<std::uint64_t, std::string>>& sizes,
                                HeaderMap& headers);
    std::shared_ptr<DictionaryStorageBlock> CreateDictionaryBlock();
    void StoreDictionaryBlocks(const CCompaction& compaction);
    void StoreIndexBlocks(const HeaderMap& headers, const std::vector<std::vector<std::string>>& bins);
    void StoreMetadata();
    void StoreCompaction();
    void StoreSnapshot();
    void AppendToMetadataHistory(const MetadataHeader& record);
    void PruneMetadataHistory();
    static void Step(StoreStep step);
    static void RunCommitHook();

    // Loading.
    MetadataHeader LoadMetadataHistory();
    void InitialiseBlocksFromMetadata(const MetadataHeader& newest);
    void LoadDictionaryBlocks(std::vector<std::string>& names, std::vector<std::int32_t>& fromColumns,
                              const std::vector<std::int32_t>& ids);
    void LoadIndexBlocks(std::map<std::string, FragmentPtr>& entries, std::vector<ColumnRange>& ranges,
                         const std::vector<std::int32_t>& ids);
    void ApplyJournalTable(const std::string& table);
    void CompactFromLoad();
    SplitAttributes SplitAttributeJournal() const;
    bool AllBlocksKnown(const std::vector<std::int32_t>& ids) const;

    std::shared_ptr<Brix::Common::Database::ITagsMapper> m_mapper;
    CAttribute m_attrColumns;
    CIndex m_index;
    boost::shared_mutex m_lock;
    std::mutex m_compactionMutex;
    std::uint64_t m_epoch = 0;
    MetadataHeader m_metadataHeader;
    CCompactionState m_compactionState;
    std::shared_ptr<ICompactAsyncRunStrategy> m_runStrategy;
    std::shared_ptr<CCompaction> m_compaction;
    std::vector<MetadataHeader> m_metadataHistory;
    std::shared_ptr<CImmediateBlockRecycler> m_blockRecycler;
    std::shared_ptr<CBlockManager> m_blockManager;
    std::string m_activeTable = kZigTable;
    std::string m_passiveTable = kZagTable;
    std::shared_ptr<spdlog::logger> m_logger;
    bool m_advancedInstructionSet = false;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
