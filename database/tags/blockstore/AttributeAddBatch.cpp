/*
 * Adds names to a CAttribute in two ways. The batch hands out ids from its own copy of the next
 * column id and collects the work, so dropping it without CommitAdd leaves the dictionary as it
 * was. The bulk helper writes stored records directly at their given ids and checks the whole
 * result at the end. Its virtual SkipIfTrue lets the updating variant handle known names before
 * Add would insert them.
 */
#include "database/tags/blockstore/AttributeAddBatch.h"

#include <algorithm>
#include <stdexcept>

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

CAttributeAddBatch::CAttributeAddBatch(CAttribute& attributes, std::size_t expectedCount)
    : m_attributes(&attributes), m_lastCode(attributes.m_lastCode), m_startCode(attributes.m_lastCode)
{
    m_revivedCodes.reserve(expectedCount);
    m_pendingNames.reserve(expectedCount);
}

std::pair<std::int32_t, bool> CAttributeAddBatch::AddName(const std::string& name, bool& revived)
{
    revived = false;
    const auto [code, live] = m_attributes->GetCode(name);
    if (code >= 0)
    {
        if (live)
        {
            return {code, false};
        }
        // The flag stays set in the dictionary until the commit; here the code is only remembered.
        m_revivedCodes.push_back(code);
        revived = true;
        return {code, true};
    }
    // With 7 as the next id, two unknown names get 7 and 8, and the commit moves the store on to
    // 9. GetCode does not see pending names, so repeating one here would use up a second id.
    const std::int32_t newCode = m_lastCode++;
    m_pendingNames.emplace_back(name, newCode);
    return {newCode, true};
}

void CAttributeAddBatch::CommitAdd()
{
    CAttribute& store = *m_attributes;
    if (!m_revivedCodes.empty())
    {
        store.m_modified = true;
        for (const std::int32_t code : m_revivedCodes)
        {
            store.FlagOf(code) = false;
        }
        m_revivedCodes.clear();
    }
    if (m_pendingNames.empty())
    {
        // Without new names the batch's counter has not advanced, so a difference means that the
        // store's counter moved in the meantime.
        if (m_lastCode != store.m_lastCode)
        {
            throw std::runtime_error("CAttributeAddBatch::CommitAdd: lastCode does not match in empty add.");
        }
        return;
    }
    // Another add since this batch was made gave out the same ids.
    if (m_startCode != store.m_lastCode)
    {
        throw std::runtime_error("CAttributeAddBatch::CommitAdd: lastCode does not match.");
    }
    store.m_modified = true;
    // The lists must reach the new length first, because the loop below indexes them by the new
    // ids.
    store.ResizeColumns(static_cast<std::size_t>(m_lastCode));
    for (const auto& [name, code] : m_pendingNames)
    {
        store.m_names[static_cast<std::size_t>(code)] = store.InternName(name, code);
        store.FlagOf(code) = false;
    }
    // m_startCode is not moved along, so a batch that has committed new names throws if it is
    // given more of them and committed again.
    store.m_lastCode = m_lastCode;
    m_pendingNames.clear();
}

void CAttributeAddHelper::Add(const std::vector<AttributeRecord>& records)
{
    if (records.empty())
    {
        return;
    }
    CAttribute& store = *m_attributes;
    const auto highest = std::max_element(records.begin(), records.end(),
                                          [](const auto& a, const auto& b) { return a.code < b.code; })
                             ->code;
    // The lists only grow here: a highest id below the present size leaves the existing columns in
    // place. Negative ids are left for FlagOf to reject.
    if (highest >= 0 && store.m_names.size() < static_cast<std::size_t>(highest) + 1)
    {
        store.ResizeColumns(static_cast<std::size_t>(highest) + 1);
    }
    for (const AttributeRecord& record : records)
    {
        if (SkipIfTrue(record))
        {
            continue;
        }
        // Range-checked before anything of the record is written.
        store.FlagOf(record.code) = record.deleted;
        store.m_names[static_cast<std::size_t>(record.code)] = store.InternName(record.name, record.code);
        store.m_modified = true;
    }
    // Each column needs a distinct name. Codes 0 and 2 in an empty dictionary make three columns
    // but two map entries, so the add throws.
    if (store.m_names.size() != store.m_codes.size())
    {
        throw std::runtime_error("CAttributeAddHelper::Add(): not all codes are filled.");
    }
    store.m_lastCode = static_cast<std::int32_t>(store.m_names.size());
}

bool CAttributeAddHelper::SkipIfTrue(const AttributeRecord& /*record*/)
{
    return false;
}

bool CAttributeAddOrUpdateHelper::SkipIfTrue(const AttributeRecord& record)
{
    // One call both looks the name up and updates its flag; -1 means the name is unknown and Add
    // should insert it.
    const std::int32_t code = m_attributes->SetDeletedFlag(record.name, record.deleted);
    if (code == -1)
    {
        return false;
    }
    if (code == record.code)
    {
        return true;
    }
    throw std::runtime_error("CAttributeAddOrUpdateHelper::SkipIfTrue(): different code of same names!");
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
