#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include <boost/unordered_map.hpp>

#include "database/tags/blockstore/BoolArray.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

static_assert(sizeof(unsigned long) == 8, "fragments are arrays of 64-bit words");

/// One bit per attribute column: bit c is set when the object of column c
/// carries the tag. Shared between the index, a compaction snapshot and
/// readers; never written while a snapshot refers to it.
using Fragment = BoolArray<unsigned long>;
using FragmentPtr = std::shared_ptr<Fragment>;

/// The value stored under a tag name.
struct CIndexEntry
{
    bool m_deleted = false;             ///< true only in tombstones
    bool m_copied = false;              ///< the fragment is this compaction's private copy
    FragmentPtr m_fragment;             ///< null only in tombstones
    std::int32_t m_storedBlockId = -1;  ///< block holding the stored bits, -1 when not stored
    bool m_outdated = false;
};

/// The tag index of the tag executor: one fragment per tag name, tombstones
/// of removed tags and, while a compaction runs, a frozen snapshot of the
/// entries of its start that writers leave alone through copy-on-write.
///
/// No lock of its own: the executor serialises every call.
class CIndex
{
public:
    using EntryMap = boost::unordered_map<std::string, CIndexEntry>;

    CIndex();

    /// Size in bits of the first live entry's fragment (all live fragments
    /// have one size). Throws on an empty index or a broken first entry.
    std::uint64_t GetBoolArraySizeInBits() const;

    /// The live fragment for reading (never copied), null when absent.
    FragmentPtr GetReadableFragmentBy(const std::string& name) const;
    /// The live fragment for writing, null when absent; during a compaction
    /// the entry first gets a private copy. Sets the modified flag.
    FragmentPtr GetUpdatableFragmentBy(const std::string& name);

    bool Contains(const std::string& name) const;
    /// The existing fragment, or a new clear one of sizeInBits bits.
    FragmentPtr GetOrCreateFragment(const std::string& name, std::uint64_t sizeInBits);
    /// Stores the fragment under the name (creating or overwriting the
    /// entry); fragment is left null.
    void SetFragment(const std::string& name, FragmentPtr&& fragment);
    /// Creates an entry only when the name is absent.
    void InsertIfAbsent(const std::string& name, const FragmentPtr& fragment);
    /// Moves the entry to a tombstone; removed tells whether the name existed.
    /// An existing tombstone of the name is kept as it is.
    void Remove(const std::string& name, bool& removed);

    /// Gives every live fragment sizeInBits bits; bits cut off are cleared.
    void SetAllSizesInBits(std::uint64_t sizeInBits);

    /// true: takes the snapshot of the live entries; false: drops it and the
    /// copy marks.
    void SetCompactionRunning(bool running);
    bool IsCompactionRunning() const { return m_compactionRunning.load(); }
    /// The snapshot; throws outside a compaction.
    EntryMap& GetCompactionData();
    /// Copy-on-write of one entry, once per compaction.
    void CopyEntryDataDuringCompaction(CIndexEntry& entry);

    std::uint64_t CountOutdated() const;
    bool IsModified() const { return m_modified; }
    void ClearModified() { m_modified = false; }

    /// The live entries and the tombstones, for iteration.
    const EntryMap& GetEntries() const { return m_entries; }
    const EntryMap& GetDeletedEntries() const { return m_deletedEntries; }
    std::size_t size() const { return m_entries.size(); }

    /// An estimate in bytes and the statistics text for the log.
    std::pair<std::uint64_t, std::string> GetMemoryReport() const;

private:
    EntryMap m_entries;
    EntryMap m_deletedEntries;
    EntryMap m_compactionData;
    std::atomic<bool> m_compactionRunning{false};
    bool m_modified = false;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
