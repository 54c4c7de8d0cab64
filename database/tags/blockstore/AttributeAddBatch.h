#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "database/tags/blockstore/Attribute.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// Names added while tags are set: column ids are handed out at once, the
/// dictionary is changed only by CommitAdd. Short-lived, bound to one
/// CAttribute; callers pass distinct names.
class CAttributeAddBatch
{
public:
    CAttributeAddBatch(CAttribute& attributes, std::size_t expectedCount);

    /// (id, false) for a live name; (id, true) with revived set for a deleted
    /// one; (next id, true) for an unknown one.
    std::pair<std::int32_t, bool> AddName(const std::string& name, bool& revived);

    /// Applies the batch. Throws when the store's next column id moved since
    /// the batch was made (its new ids would collide with that add's).
    void CommitAdd();

private:
    CAttribute* m_attributes;
    std::int32_t m_lastCode;
    /// The store's next column id when the batch was made.
    std::int32_t m_startCode;
    std::vector<std::int32_t> m_revivedCodes;
    std::vector<std::pair<std::string, std::int32_t>> m_pendingNames;
};

/// Bulk add of stored columns: every record is added at its own column id.
class CAttributeAddHelper
{
public:
    explicit CAttributeAddHelper(CAttribute& attributes) : m_attributes(&attributes) {}
    virtual ~CAttributeAddHelper() = default;

    /// Adds the records; throws when they leave a column without a name (or
    /// repeat a name). The records before a failing one stay applied.
    void Add(const std::vector<AttributeRecord>& records);

    /// Whether the record is left out of the add: never.
    virtual bool SkipIfTrue(const AttributeRecord& record);

protected:
    CAttribute* m_attributes;
};

/// Bulk add that only updates the deleted flag of names already known.
class CAttributeAddOrUpdateHelper : public CAttributeAddHelper
{
public:
    using CAttributeAddHelper::CAttributeAddHelper;

    /// Updates the flag of a known name and skips it; an unknown name is
    /// added. Throws when the known name has another column id.
    bool SkipIfTrue(const AttributeRecord& record) override;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
