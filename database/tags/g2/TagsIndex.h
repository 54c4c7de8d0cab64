#pragma once

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <boost/shared_ptr.hpp>
#include <boost/unordered_map.hpp>
#include <boost/uuid/uuid.hpp>

#include "DataDefinition/StaticObject/staticobjecttype_proto.pb.h"
#include "database/tags/g2/CleanupCounts.h"
#include "database/tags/g2/RoaringBitmap.h"
#include "database/tags/g2/SaveCounts.h"
#include "database/tags/g2/TagsG2DataRow.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::TagsG2
{

using StaticObjectType = Brix::Common::DataDefinition::StaticObject::StaticObjectType;
using BitmapPtr = boost::shared_ptr<roaring::Roaring>;
/// Object ids to set or unset, by the type of their objects.
using IdsByType = std::unordered_map<StaticObjectType, std::vector<int>>;

/// The index's value for one tag name and object type; it is one row of the
/// tag table.
struct TagsIndexEntry
{
    /// Shared with other snapshots until the entry is changed; never null.
    BitmapPtr bitmap;
    boost::uuids::uuid rowUuid{};
    /// Created or modified since the last CollectChangedRows; a changed entry
    /// owns its bitmap alone.
    bool changed = false;
    StaticObjectType objectType = Brix::Common::DataDefinition::StaticObject::COMPUTER;
};

/// The second-generation tag store in memory: per tag name and object type a
/// bitmap of object ids. A published index is an immutable snapshot that any
/// number of readers share; a writer changes a copy, whose entries share their
/// bitmaps with the source until they are first modified (copy-on-write),
/// writes the copy's changed rows and publishes it in place of the old one.
///
/// Tag names compare byte for byte. Entries of one name are adjacent in index
/// order; the index keeps one entry per name and type, except that rows read
/// from the table are taken as they come.
///
/// No lock: the executor serialises the writers and publishes the snapshots.
class TagsIndex
{
public:
    using Visitor = std::function<void(const std::string& tagName, StaticObjectType objectType,
                                       const roaring::Roaring& bitmap)>;

    TagsIndex() = default;
    /// Copies the entries; the bitmaps are shared and the changed flags kept.
    TagsIndex(const TagsIndex& other) = default;
    TagsIndex& operator=(const TagsIndex& other) = default;

    bool IsEmpty() const { return m_entries.empty(); }
    std::size_t Size() const { return m_entries.size(); }

    /// Replaces the content by one unchanged entry per row, sharing the rows'
    /// bitmaps.
    void FillFromRows(const std::vector<TagsG2DataRow>& rows);

    /// Every entry, in index order.
    void ForEach(const Visitor& visitor) const;
    /// Every entry of one tag name, in index order.
    void ForEachOfTag(const std::string& tagName, const Visitor& visitor) const;

    /// With a type: a copy of the bitmap of the name's first entry of that
    /// type. Without: the union of the name's entries. Empty when there is no
    /// such entry.
    roaring::Roaring GetBitmap(const std::string& tagName, std::optional<StaticObjectType> objectType) const;

    /// Each tag name once, in index order.
    std::vector<std::string> GetTagNames() const;

    /// Adds (set) or removes (unset) the ids of each type on the name's entry
    /// of that type, creating the entry under a new random row uuid when
    /// there is none. Ids to set come sorted ascending.
    void ApplySet(bool set, const std::string& tagName, const IdsByType& idsByType);

    /// Appends a row per changed entry (no bitmap for an entry that became
    /// empty, which leaves the index), compacts the collected bitmaps and
    /// clears the changed flags. Adds to counts, which is not cleared.
    void CollectChangedRows(std::vector<TagsG2DataRow>& rows, SaveCounts& counts);

    /// One cleanup pass: drops the ids missing from existing in the entries
    /// with more than counts.Threshold of them, up to counts.MaxCleanedEntries
    /// entries. True when every entry was visited.
    bool RunCleanupStep(const roaring::Roaring& existing, CleanupCounts& counts);

private:
    using EntryMap = boost::unordered_multimap<std::string, TagsIndexEntry>;

    /// The name's first entry of the type, or end().
    EntryMap::iterator FindEntry(const std::string& tagName, StaticObjectType objectType);
    EntryMap::const_iterator FindEntry(const std::string& tagName, StaticObjectType objectType) const;

    EntryMap m_entries;
};

using TagsIndexPtr = boost::shared_ptr<const TagsIndex>;

/// A private copy of a bitmap; throws std::runtime_error "failed
/// roaring_bitmap_overwrite in constructor" when the library cannot make it.
roaring::Roaring CopyBitmap(const roaring::Roaring& source);

/// For each row from range.first to range.second (inclusive) and each entry
/// of the index, in index order, that holds the row's id: appends the tag
/// name to the row's text, comma-separated. Without a type, entries of every
/// object type contribute (a tag held under two types is appended twice);
/// with one, only that type's entries.
void GetTagsListFillResult(const TagsIndexPtr& index, std::optional<StaticObjectType> objectType,
                           std::vector<std::pair<int, std::string>>& rows,
                           std::pair<unsigned long, unsigned long> range);

/// The members of the bitmap in ascending order.
std::vector<int> BitmapToIds(const roaring::Roaring& bitmap);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::TagsG2
