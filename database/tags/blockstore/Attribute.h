#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/unordered_map.hpp>

#include "database/tags/blockstore/Arena.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// One record of a bulk add: a column id with its name and deleted flag.
struct AttributeRecord
{
    bool deleted = false;
    std::int32_t code = 0;
    std::string name;
};

/// The dictionary of attribute columns: every object name gets a column id
/// that indexes the bits of every fragment of the tag index. Removed names
/// keep their column with the deleted flag set until a compaction renumbers
/// the columns densely, so a returning name gets its column back.
///
/// No lock of its own: the executor serialises every call. Texts handed out
/// are copies, so Compact may free the old arena.
class CAttribute
{
public:
    /// Hash of a zero-terminated name: h = h * 131 + c over its bytes (c as a
    /// signed 8-bit value), the low 31 bits.
    struct NameHash
    {
        std::size_t operator()(const char* name) const;
    };
    struct NameEqual
    {
        bool operator()(const char* a, const char* b) const;
    };
    using CodeMap = boost::unordered_map<const char*, std::int32_t, NameHash, NameEqual>;

    CAttribute();
    CAttribute(const CAttribute&) = delete;
    CAttribute& operator=(const CAttribute&) = delete;

    /// Number of attributes (names with a column).
    std::size_t size() const { return m_codes.size(); }

    /// (-1, false) for an unknown name, (id, false) for a deleted one, (id,
    /// true) for a live one.
    std::pair<std::int32_t, bool> GetCode(const std::string& name) const;
    /// The name of column id; nothing for an id outside the columns.
    std::optional<std::string> GetName(std::int32_t id) const;
    /// Sets the name's deleted flag; the column id, or -1 for an unknown name.
    std::int32_t SetDeletedFlag(const std::string& name, bool deleted);
    std::int32_t MarkDeleted(const std::string& name);
    std::uint64_t CountDeleted() const;

    bool IsModified() const { return m_modified; }
    void ClearModified() { m_modified = false; }

    /// Appends every name in column order to names; deletedFlags becomes a
    /// copy of the flags.
    void GetAll(std::vector<std::string>& names, std::vector<bool>& deletedFlags) const;

    /// Renumbers the columns densely, each hole near the front filled with the
    /// last live column; appends the moves (from, to). Afterwards no flag is set.
    void Compact(std::vector<std::pair<std::int32_t, std::int32_t>>& moves);

    /// Bulk adds of stored columns (see CAttributeAddHelper).
    void AddEntries(const std::vector<AttributeRecord>& records);
    void AddOrUpdateEntries(const std::vector<AttributeRecord>& records);

    /// An estimate in bytes and the statistics text for the log.
    std::pair<std::uint64_t, std::string> GetMemoryReport() const;

private:
    friend class CAttributeAddBatch;
    friend class CAttributeAddHelper;

    /// Brings the name and flag lists to count entries (new entries empty).
    void ResizeColumns(std::size_t count);
    /// The flag of column id; throws for an id outside the columns.
    std::vector<bool>::reference FlagOf(std::int32_t id);
    /// Copies name into the arena and maps it to id unless an equal name is
    /// mapped already; returns the text that column id should point to.
    const char* InternName(const std::string& name, std::int32_t id);

    std::shared_ptr<Arena> m_arena;
    CodeMap m_codes;
    std::vector<const char*> m_names;
    std::vector<bool> m_deletedFlags;
    std::int32_t m_lastCode = 0;
    bool m_modified = false;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
