// The updates of the tag executor: each changes memory and journals the
// change under the exclusive lock, so the journal sees the changes in order.
#include <spdlog/spdlog.h>

#include <stdexcept>

#include <boost/unordered_set.hpp>

#include "database/tags/blockstore/AttributeAddBatch.h"
#include "database/tags/blockstore/Executor.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{
using AttributeEntry = Brix::Common::Database::ITagsMapper::AttributeEntry;

/// Room for entries in an empty dictionary block: the block's header (layout
/// and data sizes, an empty layout) leaves the rest.
constexpr std::int64_t kDictionaryCapacity = kBlockSize - 8;
/// The length prefix of a dictionary record.
constexpr std::int64_t kDictionaryLengthSize = 4;
}  // namespace

bool CExecutor::FitsDictionaryBlock(const std::string& name)
{
    // The largest entry the name can make: both column ids at their widest.
    Brix::Common::DataDefinition::Tags::DictionaryEntry entry;
    entry.set_object(name);
    entry.set_column_id(-1);
    entry.set_from_column_id(-1);
    return kDictionaryLengthSize + static_cast<std::int64_t>(entry.ByteSizeLong()) <= kDictionaryCapacity;
}

void CExecutor::RemoveAttributes(const Names& names)
{
    boost::unique_lock<boost::shared_mutex> lock(m_lock);
    CheckCompactionErrors();
    std::vector<AttributeEntry> removed;
    for (const std::string& name : names)
    {
        const std::int32_t column = m_attrColumns.MarkDeleted(name);
        if (column != -1)
        {
            removed.push_back({name, column});
        }
    }
    if (!removed.empty() && m_mapper)
    {
        m_mapper->UpdateAttributes(removed, m_epoch, true);
    }
}

void CExecutor::Set(const std::string& tag, const Names& names)
{
    boost::unique_lock<boost::shared_mutex> lock(m_lock);
    CheckCompactionErrors();
    // A name whose entry could never be stored would stop every compaction.
    for (const std::string& name : names)
    {
        if (!FitsDictionaryBlock(name))
        {
            throw std::runtime_error(fmt::format(
                "Tags::CExecutor: Set: attribute name of {} bytes does not fit a dictionary block.",
                name.size()));
        }
    }
    const std::size_t before = m_attrColumns.size();
    CAttributeAddBatch batch(m_attrColumns, names.size());
    std::vector<AttributeEntry> inserted;
    std::vector<AttributeEntry> revivedNames;
    std::vector<std::int32_t> columns;
    columns.reserve(names.size());
    // The batch hands out a new column per call for an unknown name: give it
    // each name once.
    boost::unordered_set<std::string> seen;
    for (const std::string& name : names)
    {
        if (!seen.insert(name).second)
        {
            continue;
        }
        bool revived = false;
        const auto [column, isNew] = batch.AddName(name, revived);
        if (revived)
        {
            revivedNames.push_back({name, column});
        }
        else if (isNew)
        {
            inserted.push_back({name, column});
        }
        columns.push_back(column);
    }
    if (m_mapper)
    {
        m_mapper->InsertAndUpdateAttributes(inserted, revivedNames, m_epoch, false);
    }
    try
    {
        RunCommitHook();
        batch.CommitAdd();
    }
    catch (const std::exception& e)
    {
        m_logger->error(
            "Tags::CExecutor: Set: attrAddBatch.CommitAdd failed with '{}'. Entering read only mode.",
            e.what());
        m_compactionState.ChangeError(CompactionError::ExternalMemoryError);
        throw;
    }
    const std::size_t count = m_attrColumns.size();
    if (count != before)
    {
        m_index.SetAllSizesInBits(count);
    }
    FragmentPtr fragment = m_index.GetUpdatableFragmentBy(tag);
    if (!fragment)
    {
        fragment = m_index.GetOrCreateFragment(tag, count);
    }
    for (const std::int32_t column : columns)
    {
        // set grows the fragment to column + 1 bits first when needed.
        fragment->set(static_cast<std::size_t>(column));
    }
    if (m_mapper)
    {
        WriteEntryJournal(tag, *fragment);
    }
}

void CExecutor::UnSet(const std::string& tag, const Names& names)
{
    boost::unique_lock<boost::shared_mutex> lock(m_lock);
    CheckCompactionErrors();
    FragmentPtr fragment = m_index.GetUpdatableFragmentBy(tag);
    if (!fragment)
    {
        return;
    }
    for (const std::string& name : names)
    {
        const std::int32_t column = m_attrColumns.GetCode(name).first;
        if (column >= 0)
        {
            fragment->unset(static_cast<std::size_t>(column));
        }
    }
    if (fragment->numberOfOnes() == 0)
    {
        RemoveEntry(tag);
    }
    else if (m_mapper)
    {
        WriteEntryJournal(tag, *fragment);
    }
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
