/*
 * Translates attribute names to column ids and back, with a deleted flag per column. A hash map
 * serves the way from name to id, and two lists indexed by id hold the name pointers and the
 * flags. Map keys and name pointers refer to the same text in the arena, so map, lists and arena
 * have to change together. The add classes grow the columns through ResizeColumns, FlagOf and
 * InternName, while Compact renumbers them and reports the moves, so that data indexed by column
 * can follow.
 */
#include "database/tags/blockstore/Attribute.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include <fmt/format.h>

#include "database/tags/blockstore/AttributeAddBatch.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{
namespace
{

// Estimated bytes of one map node besides the name text.
constexpr std::uint64_t kCodeNodeSize = 16;

}  // namespace

std::size_t CAttribute::NameHash::operator()(const char* name) const
{
    std::uint32_t h = 0;
    for (const char* at = name; *at != '\0'; ++at)
    {
        // The casts fix the sign of a byte whatever the platform's plain char is: 0xE9 adds -23,
        // modulo 2^32. For "ab" the result is 97 * 131 + 98 = 12805.
        h = h * 131 + static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(*at)));
    }
    return h & 0x7FFFFFFFU;
}

bool CAttribute::NameEqual::operator()(const char* a, const char* b) const
{
    // Compares the text, since the default equality for const char* would compare addresses and
    // miss a name held in another buffer.
    return std::strcmp(a, b) == 0;
}

CAttribute::CAttribute() : m_arena(std::make_shared<Arena>())
{
    m_codes.max_load_factor(1.0F);
}

std::pair<std::int32_t, bool> CAttribute::GetCode(const std::string& name) const
{
    const auto found = m_codes.find(name.c_str());
    if (found == m_codes.end())
    {
        return {-1, false};
    }
    const std::int32_t id = found->second;
    // at() throws if the map ever holds an id beyond the flags, instead of reading outside them.
    return {id, !m_deletedFlags.at(static_cast<std::size_t>(id))};
}

std::optional<std::string> CAttribute::GetName(std::int32_t id) const
{
    if (id < 0 || static_cast<std::size_t>(id) >= m_names.size())
    {
        return std::nullopt;
    }
    const char* name = m_names[static_cast<std::size_t>(id)];
    // ResizeColumns leaves new columns with a null name until an add fills them, so null marks a
    // column that was never named.
    if (name == nullptr)
    {
        throw std::runtime_error(fmt::format("CAttribute::GetName(): column {} has no name.", id));
    }
    return std::string(name);
}

std::int32_t CAttribute::SetDeletedFlag(const std::string& name, bool deleted)
{
    const auto found = m_codes.find(name.c_str());
    if (found == m_codes.end())
    {
        return -1;
    }
    // The flag is written before the modified mark, so an id that FlagOf rejects does not mark the
    // dictionary as changed.
    FlagOf(found->second) = deleted;
    m_modified = true;
    return found->second;
}

std::int32_t CAttribute::MarkDeleted(const std::string& name)
{
    return SetDeletedFlag(name, true);
}

std::uint64_t CAttribute::CountDeleted() const
{
    return static_cast<std::uint64_t>(std::count(m_deletedFlags.begin(), m_deletedFlags.end(), true));
}

void CAttribute::GetAll(std::vector<std::string>& names, std::vector<bool>& deletedFlags) const
{
    // Names are appended while the flags are replaced, so the two lists share indexes only if
    // names came in empty.
    names.reserve(names.size() + m_names.size());
    for (std::size_t k = 0; k < m_names.size(); ++k)
    {
        names.push_back(*GetName(static_cast<std::int32_t>(k)));
    }
    deletedFlags = m_deletedFlags;
}

void CAttribute::Compact(std::vector<std::pair<std::int32_t, std::int32_t>>& moves)
{
    moves.reserve(std::max<std::size_t>(moves.capacity(), 100));
    const std::size_t length = m_names.size();
    // Fill each hole from the front with the last live column.
    std::size_t i = length;
    // j walks up over the holes while i walks down over the live columns. With A, B deleted, C, D
    // deleted, E, the hole at 1 takes E from 4 and the move (4, 1) is recorded. For the hole at 3,
    // i stops at 2, below j, so the loop ends with A, E, C in front.
    for (std::size_t j = 0; j < length; ++j)
    {
        if (!m_deletedFlags[j])
        {
            continue;
        }
        bool exhausted = false;
        // Stopping at 0 keeps the unsigned i from wrapping when no live column is left.
        do
        {
            --i;
            exhausted = i == 0;
        } while (!exhausted && m_deletedFlags[i]);
        if (exhausted || j >= i)
        {
            break;
        }
        moves.emplace_back(static_cast<std::int32_t>(i), static_cast<std::int32_t>(j));
        m_names[j] = m_names[i];
    }
    // The fill loop leaves the flags untouched, so the count still covers every hole: 5 columns
    // with 2 deleted give 3.
    const std::size_t newLength = length - CountDeleted();

    // The map's keys point into the old arena: rebuild map and names over a
    // new one before the old one goes.
    auto arena = std::make_shared<Arena>();
    std::vector<const char*> names;
    names.reserve(newLength);
    m_codes.clear();
    m_codes.reserve(newLength);
    for (std::size_t k = 0; k < newLength; ++k)
    {
        const char* old = m_names[k];
        if (old == nullptr)
        {
            throw std::runtime_error(fmt::format("CAttribute::Compact(): column {} has no name.", k));
        }
        const char* copy = arena->CopyText(old, std::strlen(old));
        names.push_back(copy);
        m_codes.emplace(copy, static_cast<std::int32_t>(k));
    }
    m_deletedFlags.assign(newLength, false);
    m_names = std::move(names);
    m_arena = std::move(arena);
    // Ids are dense again, so the next free one equals the number of columns.
    m_lastCode = static_cast<std::int32_t>(newLength);
}

void CAttribute::AddEntries(const std::vector<AttributeRecord>& records)
{
    CAttributeAddHelper(*this).Add(records);
}

void CAttribute::AddOrUpdateEntries(const std::vector<AttributeRecord>& records)
{
    CAttributeAddOrUpdateHelper(*this).Add(records);
}

std::pair<std::uint64_t, std::string> CAttribute::GetMemoryReport() const
{
    const std::uint64_t arenaUsage = m_arena->TotalSize() + m_arena->BlockListBytes();
    const std::uint64_t total = kCodeNodeSize * m_codes.size() + m_arena->TotalSize() +
                                m_names.capacity() * sizeof(const char*) + m_deletedFlags.capacity() +
                                m_arena->BlockListBytes();
    std::string text = fmt::format(
        "CAttribute: attributes count={}, r-attributes count={}, deleted count={}, arena memory usage={} B, "
        "total estimated memory usage={} B.",
        m_codes.size(), m_names.size(), m_deletedFlags.size(), arenaUsage, total);
    return {total, std::move(text)};
}

void CAttribute::ResizeColumns(std::size_t count)
{
    m_names.resize(count, nullptr);
    m_deletedFlags.resize(count, false);
}

std::vector<bool>::reference CAttribute::FlagOf(std::int32_t id)
{
    // The result is a proxy for one bit of the vector, so it must be used at once and not kept
    // across a resize.
    if (id < 0 || static_cast<std::size_t>(id) >= m_deletedFlags.size() ||
        static_cast<std::size_t>(id) >= m_names.size())
    {
        throw std::runtime_error(
            fmt::format("CAttribute: column id {} is outside the {} columns.", id, m_names.size()));
    }
    return m_deletedFlags[static_cast<std::size_t>(id)];
}

const char* CAttribute::InternName(const std::string& name, std::int32_t id)
{
    // A known name keeps its old id even when another is passed. The names then outnumber the map
    // entries, which is how CAttributeAddHelper::Add detects a repeated name.
    const auto found = m_codes.find(name.c_str());
    if (found != m_codes.end())
    {
        return found->first;
    }
    // The map stores only the pointer, so the key has to be the arena's copy and not the caller's
    // string, which may go away first.
    const char* copy = m_arena->CopyText(name.data(), name.size());
    m_codes.emplace(copy, id);
    return copy;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
