/*
 * Holds the tags as entries of a tag name, an object type, a bitmap of object ids, a row uuid and
 * a changed flag. Bitmaps may be shared between copies of the index, so the first edit of an entry
 * clones its bitmap and sets the flag, and later edits go straight to the clone.
 * CollectChangedRows turns flagged entries into rows and clears the flag. It must run before a
 * copy is published: a flag left set would let a later copy edit a bitmap that readers are using.
 */
#include "database/tags/g2/TagsIndex.h"

#include <algorithm>
#include <mutex>
#include <random>
#include <stdexcept>

#include <boost/make_shared.hpp>
#include <boost/uuid/random_generator.hpp>

namespace Brix::Database::Common::DAL::OdbcOtl::Server::TagsG2
{
namespace
{

// Eight draws go into the seed, because a single 32-bit value would allow no more than 2^32
// different uuid sequences.
std::mt19937 SeededEngine()
{
    std::random_device device;
    std::seed_seq seed{device(), device(), device(), device(), device(), device(), device(), device()};
    return std::mt19937(seed);
}

/// A random (version 4) uuid for a new row, from one generator for the whole
/// process, seeded from the system's random device on first use.
boost::uuids::uuid NewRowUuid()
{
    static std::mutex mutex;
    static std::mt19937 engine = SeededEngine();
    // The generator refers to the engine rather than copying it, so the engine must be static too
    // and be declared first.
    static boost::uuids::basic_random_generator<std::mt19937> generator(engine);
    // Each call advances the shared engine, so concurrent callers have to take turns.
    const std::lock_guard<std::mutex> lock(mutex);
    return generator();
}

}  // namespace

// The library reports a failed copy by its return value; throwing keeps an edit from carrying on
// with an incomplete bitmap.
roaring::Roaring CopyBitmap(const roaring::Roaring& source)
{
    roaring::Roaring copy;
    if (!roaring_bitmap_overwrite(&copy.roaring, &source.roaring))
    {
        throw std::runtime_error("failed roaring_bitmap_overwrite in constructor");
    }
    return copy;
}

// Entries share the bitmaps of the rows and start unchanged, since they match what is stored.
// Every row must carry a bitmap, because the visitors dereference it without a check.
void TagsIndex::FillFromRows(const std::vector<TagsG2DataRow>& rows)
{
    m_entries.clear();
    for (const TagsG2DataRow& row : rows)
    {
        m_entries.emplace(row.tagName, TagsIndexEntry{row.data, row.rowUuid, false,
                                                      static_cast<StaticObjectType>(row.objectType)});
    }
}

void TagsIndex::ForEach(const Visitor& visitor) const
{
    for (const auto& [name, entry] : m_entries)
    {
        visitor(name, entry.objectType, *entry.bitmap);
    }
}

void TagsIndex::ForEachOfTag(const std::string& tagName, const Visitor& visitor) const
{
    const auto [begin, end] = m_entries.equal_range(tagName);
    for (auto it = begin; it != end; ++it)
    {
        visitor(it->first, it->second.objectType, *it->second.bitmap);
    }
}

TagsIndex::EntryMap::iterator TagsIndex::FindEntry(const std::string& tagName, StaticObjectType objectType)
{
    const auto [begin, end] = m_entries.equal_range(tagName);
    const auto found =
        std::find_if(begin, end, [&](const auto& item) { return item.second.objectType == objectType; });
    // The end of a name's range may be the first entry of another name, so a miss is translated
    // into the map's end, which is what callers test for.
    return found == end ? m_entries.end() : found;
}

TagsIndex::EntryMap::const_iterator TagsIndex::FindEntry(const std::string& tagName,
                                                         StaticObjectType objectType) const
{
    const auto [begin, end] = m_entries.equal_range(tagName);
    const auto found =
        std::find_if(begin, end, [&](const auto& item) { return item.second.objectType == objectType; });
    return found == end ? m_entries.end() : found;
}

// The result belongs to the caller, who can alter it without touching the index. Without a type it
// is the union over all types: {3, 5} and {5, 9} give {3, 5, 9}. An unknown tag gives an empty
// bitmap.
roaring::Roaring TagsIndex::GetBitmap(const std::string& tagName,
                                      std::optional<StaticObjectType> objectType) const
{
    if (objectType)
    {
        const auto found = FindEntry(tagName, *objectType);
        return found == m_entries.end() ? roaring::Roaring() : CopyBitmap(*found->second.bitmap);
    }
    roaring::Roaring result;
    const auto [begin, end] = m_entries.equal_range(tagName);
    for (auto it = begin; it != end; ++it)
    {
        result |= *it->second.bitmap;
    }
    return result;
}

std::vector<std::string> TagsIndex::GetTagNames() const
{
    std::vector<std::string> names;
    names.reserve(m_entries.size());
    for (const auto& item : m_entries)
    {
        // Entries of one name are adjacent, so comparing with the last name lists each once.
        if (names.empty() || names.back() != item.first)
        {
            names.push_back(item.first);
        }
    }
    return names;
}

void TagsIndex::ApplySet(bool set, const std::string& tagName, const IdsByType& idsByType)
{
    for (const auto& [objectType, ids] : idsByType)
    {
        // Skipping here avoids creating or cloning an entry, and later writing a row, for a type
        // that brings no ids.
        if (ids.empty())
        {
            continue;
        }
        auto found = FindEntry(tagName, objectType);
        if (found == m_entries.end())
        {
            // An unset creates the entry too; the next collection reports and drops it as empty.
            found = m_entries.emplace(tagName, TagsIndexEntry{boost::make_shared<roaring::Roaring>(),
                                                              NewRowUuid(), true, objectType});
        }
        TagsIndexEntry& entry = found->second;
        if (!entry.changed)
        {
            // The bitmap may be shared with published snapshots: modify a private copy.
            entry.bitmap = boost::make_shared<roaring::Roaring>(CopyBitmap(*entry.bitmap));
            entry.changed = true;
        }
        if (set)
        {
            // Ids are stored as unsigned values of the same bits. Removal and lookup convert in
            // the same way, so they find what was added here; adding an id twice has no further
            // effect.
            entry.bitmap->addMany(ids.size(), reinterpret_cast<const std::uint32_t*>(ids.data()));
        }
        else
        {
            for (const int id : ids)
            {
                entry.bitmap->remove(static_cast<std::uint32_t>(id));
            }
        }
    }
}

void TagsIndex::CollectChangedRows(std::vector<TagsG2DataRow>& rows, SaveCounts& counts)
{
    for (auto it = m_entries.begin(); it != m_entries.end();)
    {
        TagsIndexEntry& entry = it->second;
        if (!entry.changed)
        {
            ++it;
            continue;
        }
        // From here on the bitmap counts as shared with the row and with later snapshots, so the
        // next edit clones it again. A second collection without edits in between returns nothing.
        entry.changed = false;
        // Compacting changes the bitmap in place, so it has to happen while this index is still
        // its sole user; it also keeps the stored value small.
        entry.bitmap->runOptimize();
        entry.bitmap->shrinkToFit();
        const std::uint64_t cardinality = entry.bitmap->cardinality();
        counts.CardSum += cardinality;
        if (cardinality != 0)
        {
            rows.push_back(TagsG2DataRow{it->first, static_cast<std::int32_t>(entry.objectType),
                                         entry.rowUuid, entry.bitmap});
            ++counts.Rows;
            ++it;
        }
        else
        {
            // If 7 was the only id and has been removed, the cardinality is 0: the row goes out
            // without a bitmap, which tells the mapper to delete the stored row, and the entry is
            // dropped.
            rows.push_back(
                TagsG2DataRow{it->first, static_cast<std::int32_t>(entry.objectType), entry.rowUuid, {}});
            ++counts.EmptyRows;
            // Erasing yields the next entry, which is why the loop header does not advance the
            // iterator.
            it = m_entries.erase(it);
        }
    }
}

// Returns true once all entries were visited and false when the cap on cleaned entries ended the
// pass. The next pass starts from the beginning again, where entries already cleaned normally
// count as no-ops. True does not mean that no stale id is left, as skipped entries keep theirs.
bool TagsIndex::RunCleanupStep(const roaring::Roaring& existing, CleanupCounts& counts)
{
    counts.Total = m_entries.size();
    for (auto& [name, entry] : m_entries)
    {
        const std::uint64_t stale = entry.bitmap->andnot_cardinality(existing);
        // Counts the ids that no longer exist without building a bitmap: {1, 2, 3, 8} against
        // existing {1, 3} gives 2. Entries that need no cleaning thus go on sharing their bitmaps.
        if (stale == 0)
        {
            ++counts.NoOp;
        }
        else if (stale <= counts.Threshold)
        {
            // At or below the threshold the stale ids stay, which saves a clone and a row write
            // for little gain. With a threshold of 10, ten stale ids are skipped and eleven are
            // cleaned.
            ++counts.Skipped;
            counts.SkippedBitSum += stale;
        }
        else
        {
            ++counts.Cleaned;
            counts.CleanedBitSum += stale;
            if (!entry.changed)
            {
                entry.bitmap = boost::make_shared<roaring::Roaring>(CopyBitmap(*entry.bitmap));
                entry.changed = true;
            }
            *entry.bitmap &= existing;
        }
        // Bounds the bitmaps cloned and the rows written in one pass, and with them the time the
        // caller holds its lock.
        if (counts.Cleaned >= counts.MaxCleanedEntries)
        {
            return false;
        }
    }
    return true;
}

void GetTagsListFillResult(const TagsIndexPtr& index, std::optional<StaticObjectType> objectType,
                           std::vector<std::pair<int, std::string>>& rows,
                           std::pair<unsigned long, unsigned long> range)
{
    if (!index || rows.empty() || range.first > range.second || range.first >= rows.size())
    {
        return;
    }
    // The range includes both ends and is clamped to the rows present: 0 to 99 over ten rows ends
    // at 9. Only rows within it are written, so calls with disjoint ranges do not touch each
    // other's texts.
    const std::size_t last = std::min<std::size_t>(range.second, rows.size() - 1);
    index->ForEach(
        [&](const std::string& tagName, StaticObjectType entryType, const roaring::Roaring& bitmap)
        {
            if (objectType && *objectType != entryType)
            {
                return;
            }
            for (std::size_t i = range.first; i <= last; ++i)
            {
                auto& [id, text] = rows[i];
                if (bitmap.contains(static_cast<std::uint32_t>(id)))
                {
                    // The comma goes in only before a further tag, so a text has neither a leading
                    // nor a trailing one. Text already in the row is kept and extended.
                    if (!text.empty())
                    {
                        text += ',';
                    }
                    text += tagName;
                }
            }
        });
}

std::vector<int> BitmapToIds(const roaring::Roaring& bitmap)
{
    // The vector must have its full size beforehand, because the export writes one value per id
    // and does not check for room.
    std::vector<int> ids(bitmap.cardinality());
    bitmap.toUint32Array(reinterpret_cast<std::uint32_t*>(ids.data()));
    return ids;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::TagsG2
