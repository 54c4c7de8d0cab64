/*
 * Keeps one bit array per tag and lets a compaction read a frozen view while updates go on.
 * SetCompactionRunning(true) copies the entry map but not the fragments, so both maps share them;
 * the first write to an entry through GetUpdatableFragmentBy or SetAllSizesInBits gives the live
 * map its own copy. SetCompactionRunning(false) drops the view. Removed names stay behind as
 * tombstones without a fragment. Apart from the atomic running flag nothing here synchronizes, so
 * callers need a lock of their own, as CExecutor has.
 */
#include "database/tags/blockstore/Index.h"

#include <stdexcept>

#include <fmt/format.h>

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{
namespace
{

// Estimated bytes per entry besides its bit array: name, entry and map node.
constexpr std::uint64_t kEntryOverhead = 129;

CIndexEntry LiveEntry(FragmentPtr fragment)
{
    CIndexEntry entry;
    entry.m_fragment = std::move(fragment);
    return entry;
}

}  // namespace

CIndex::CIndex()
{
    m_entries.max_load_factor(1.0F);
    m_deletedEntries.max_load_factor(1.0F);
    m_compactionData.max_load_factor(1.0F);
}

// Reads whichever entry comes first and relies on all fragments having the same length, which
// SetAllSizesInBits establishes.
std::uint64_t CIndex::GetBoolArraySizeInBits() const
{
    if (m_entries.empty())
    {
        throw std::runtime_error("CIndex::GetBoolArraySizeInBits can not be called for empty index.");
    }
    const CIndexEntry& first = m_entries.begin()->second;
    if (!first.m_fragment)
    {
        throw std::runtime_error("CIndex::GetBoolArraySizeInBits: Invalid 1st entry.");
    }
    return first.m_fragment->sizeInBits();
}

// The fragment may be shared with a running compaction, so callers must not change it. Null means
// the tag is unknown.
FragmentPtr CIndex::GetReadableFragmentBy(const std::string& name) const
{
    const auto found = m_entries.find(name);
    if (found == m_entries.end())
    {
        return nullptr;
    }
    if (!found->second.m_fragment)
    {
        throw std::runtime_error("CIndex::GetReadableFragmentBy: Invalid entry found.");
    }
    return found->second.m_fragment;
}

// The pointer is for immediate use: one kept from before a compaction started refers to the
// fragment that the snapshot shares.
FragmentPtr CIndex::GetUpdatableFragmentBy(const std::string& name)
{
    const auto found = m_entries.find(name);
    if (found == m_entries.end())
    {
        return nullptr;
    }
    if (m_compactionRunning.load())
    {
        CopyEntryDataDuringCompaction(found->second);
    }
    if (!found->second.m_fragment)
    {
        throw std::runtime_error("CIndex::GetUpdatableFragmentBy(): Invalid entry found.");
    }
    m_modified = true;
    return found->second.m_fragment;
}

void CIndex::CopyEntryDataDuringCompaction(CIndexEntry& entry)
{
    if (entry.m_copied)
    {
        return;
    }
    entry.m_copied = true;
    if (!entry.m_fragment)
    {
        throw std::runtime_error("CIndex::CopyEntryDataDuringCompaction(): Invalid entry found.");
    }
    // The snapshot keeps the old fragment; from now on writers change the copy.
    entry.m_fragment = std::make_shared<Fragment>(*entry.m_fragment);
}

bool CIndex::Contains(const std::string& name) const
{
    return m_entries.contains(name);
}

// An existing entry is returned as it is, at its own size and without the copy made during a
// compaction. Set calls this only after GetUpdatableFragmentBy found nothing.
FragmentPtr CIndex::GetOrCreateFragment(const std::string& name, std::uint64_t sizeInBits)
{
    m_modified = true;
    auto fragment = std::make_shared<Fragment>(sizeInBits);
    const auto [position, inserted] = m_entries.try_emplace(name, LiveEntry(fragment));
    return inserted ? fragment : position->second.m_fragment;
}

void CIndex::SetFragment(const std::string& name, FragmentPtr&& fragment)
{
    m_modified = true;
    m_entries.insert_or_assign(name, LiveEntry(std::move(fragment)));
    fragment = nullptr;
}

void CIndex::InsertIfAbsent(const std::string& name, const FragmentPtr& fragment)
{
    m_modified = true;
    m_entries.try_emplace(name, LiveEntry(fragment));
}

// A snapshot taken earlier still holds the fragment through its own pointer, so a removal during a
// compaction does not disturb it.
void CIndex::Remove(const std::string& name, bool& removed)
{
    const auto found = m_entries.find(name);
    removed = found != m_entries.end();
    if (!removed)
    {
        return;
    }
    CIndexEntry tombstone;
    tombstone.m_deleted = true;
    tombstone.m_storedBlockId = found->second.m_storedBlockId;
    // When the name already has a tombstone, try_emplace keeps the older one.
    m_deletedEntries.try_emplace(name, tombstone);
    m_entries.erase(found);
    m_modified = true;
}

void CIndex::SetAllSizesInBits(std::uint64_t sizeInBits)
{
    // Resizing changes fragments in place, so those shared with the snapshot are copied first. One
    // new column during a compaction can therefore copy every fragment.
    if (m_compactionRunning.load() && !m_entries.empty())
    {
        for (auto& [name, entry] : m_entries)
        {
            CopyEntryDataDuringCompaction(entry);
        }
    }
    for (auto& [name, entry] : m_entries)
    {
        if (!entry.m_fragment)
        {
            throw std::runtime_error("CIndex::SetAllSizesInBits(): Invalid entry found.");
        }
        // Cut-off bits are cleared, so a later growth never shows them again.
        entry.m_fragment->setSizeInBits(sizeInBits);
    }
}

void CIndex::SetCompactionRunning(bool running)
{
    if (running)
    {
        m_compactionRunning.exchange(true);
        m_compactionData = m_entries;
        return;
    }
    m_compactionRunning.exchange(false);
    // A mark left set would make the next compaction skip the copy, and updates would then change
    // its snapshot.
    for (auto& [name, entry] : m_entries)
    {
        entry.m_copied = false;
    }
    m_compactionData.clear();
}

CIndex::EntryMap& CIndex::GetCompactionData()
{
    if (!m_compactionRunning.load())
    {
        throw std::runtime_error("CIndex::GetCompactionData() can be called only during compaction.");
    }
    // Returned by reference so that the store phase can write block ids into the entries. The map
    // is emptied when the compaction ends.
    return m_compactionData;
}

std::uint64_t CIndex::CountOutdated() const
{
    std::uint64_t count = 0;
    for (const auto& [name, entry] : m_entries)
    {
        count += entry.m_outdated ? 1 : 0;
    }
    return count;
}

std::pair<std::uint64_t, std::string> CIndex::GetMemoryReport() const
{
    std::string text = "CIndex: ";
    std::uint64_t perEntry = kEntryOverhead;
    std::uint64_t estimate = 0;
    if (!m_entries.empty())
    {
        std::uint64_t bits = 0;
        // A broken first entry is reported as 0 bits; the report never fails.
        if (m_entries.begin()->second.m_fragment)
        {
            bits = GetBoolArraySizeInBits();
        }
        text += fmt::format("data count={} 1st {} bits long, ", m_entries.size(), bits);
        // Applies the first entry's size to all: three tags of 800 bits give 100 + 129 = 229 bytes
        // each, 687 in total.
        perEntry = bits / 8 + kEntryOverhead;
        estimate = m_entries.size() * perEntry;
    }
    else
    {
        text += "data empty, ";
    }
    if (!m_deletedEntries.empty())
    {
        text += fmt::format("deleted-data count={}, ", m_deletedEntries.size());
        estimate += m_deletedEntries.size() * perEntry;
    }
    else
    {
        text += "deleted-data empty, ";
    }
    text += fmt::format("total estimated memory usage={} B.", estimate);
    return {estimate, text};
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
