/*
 * Maps each table id to its fixed log type, symbol and names, and keeps one CSN per table. The
 * number of an id is the index into both the descriptor rows and the CSN array, and
 * DependantTableIdToIndex checks it before an id is used to reach either. Loops that need ids take
 * them from GetDependantTableIds, whose order also fixes the printed order. The maps exchanged
 * with callers are keyed by log type, not by id.
 */
#include "infrastructure/utilities/TessmoorDependantTables.h"

#include <sstream>
#include <stdexcept>

namespace Brix::Common::Tessmoor
{

namespace
{

struct Descriptor
{
    std::int32_t logType;
    std::int32_t hashSymbol;
    const char* tableName;
    const char* shortName;
};

// The rows must stand in the order of the enum values, since a row is picked by position:
// Firewall, with value 1, finds the second row.
constexpr Descriptor kDescriptors[] = {
    {10225, 3414, "tblf_threat_event", "threat"},
    {10213, 4775, "tblf_firewallagregated_event", "firewall"},
    {10531, 4493, "tblf_filteredwebsites_event", "fwebsites"},
};

const Descriptor& DescriptorOf(CDependantTableId id)
{
    return kDescriptors[DependantTableIdToIndex(id)];
}

}  // namespace

std::size_t DependantTableIdToIndex(CDependantTableId id)
{
    // An enum with a fixed underlying type can hold any int32 value, so a number cast to the enum
    // may arrive here. The limit 2 has to change together with the enum, the descriptor rows and
    // the CSN array.
    const auto value = static_cast<std::int32_t>(id);
    if (value < 0 || value > 2)
        throw std::out_of_range("DependantTableIdToIndex: id not found.");
    return static_cast<std::size_t>(value);
}

const std::vector<CDependantTableId>& GetDependantTableIds()
{
    static const std::vector<CDependantTableId> ids{CDependantTableId::Threat, CDependantTableId::Firewall,
                                                    CDependantTableId::FilteredWebsites};
    return ids;
}

std::string GetDependantTableName(CDependantTableId id)
{
    return DescriptorOf(id).tableName;
}

std::string GetDependantTableShortName(CDependantTableId id)
{
    return DescriptorOf(id).shortName;
}

std::pair<std::int32_t, std::int32_t> GetDependantTableLogType(CDependantTableId id)
{
    const auto& descriptor = DescriptorOf(id);
    return {descriptor.logType, descriptor.hashSymbol};
}

std::string GetStatusTableName()
{
    return "tblf_tessmoor_status";
}

std::string GetCurrentlySyncCsnKey(CDependantTableId id)
{
    // For Threat this gives tessmoor-currently-sync-csn-threat, so changing a short name changes
    // the key as well.
    return "tessmoor-currently-sync-csn-" + GetDependantTableShortName(id);
}

void CTessmoorDependantCsns::Clear()
{
    for (auto& csn : m_csns)
        csn = -1;
}

bool CTessmoorDependantCsns::IsEmpty() const
{
    // Zero counts as a CSN; a single value of zero or more makes the set non-empty.
    for (const auto csn : m_csns)
        if (csn >= 0)
            return false;
    return true;
}

void CTessmoorDependantCsns::MergeFrom(const CTessmoorDependantCsns& other)
{
    // The values are not compared, so a lower one can replace a higher one: {5, -1, 7} merged with
    // {-1, 3, 2} becomes {5, 3, 2}.
    for (int i = 0; i < 3; ++i)
        if (other.m_csns[i] >= 0)
            m_csns[i] = other.m_csns[i];
}

bool CTessmoorDependantCsns::AnyOf(const std::function<bool(std::int64_t, std::int64_t)>& predicate,
                                   const CTessmoorDependantCsns& other) const
{
    // Negative values are passed on too, so the predicate has to cope with tables that have no CSN
    // on either side.
    for (int i = 0; i < 3; ++i)
        if (predicate(m_csns[i], other.m_csns[i]))
            return true;
    return false;
}

void CTessmoorDependantCsns::PutIntoMap(LogTypeCsns& map) const
{
    // A table without a CSN is inserted as well, with its negative value.
    for (const auto id : GetDependantTableIds())
        map.emplace(GetDependantTableLogType(id).first, (*this)[id]);
}

int CTessmoorDependantCsns::TakeFromMap(const LogTypeCsns& map)
{
    // Clearing first leaves -1 for a table whose log type is absent from the map. A -1 that the
    // map does hold is taken over and not counted as missing.
    Clear();
    int missing = 0;
    for (const auto id : GetDependantTableIds())
    {
        const auto found = map.find(GetDependantTableLogType(id).first);
        if (found == map.end())
            ++missing;
        else
            (*this)[id] = found->second;
    }
    return missing;
}

std::string CTessmoorDependantCsns::ToString() const
{
    std::ostringstream out;
    out << *this;
    return out.str();
}

std::ostream& operator<<(std::ostream& out, const CTessmoorDependantCsns& csns)
{
    out << "CTessmoorDependantCsns(";
    const char* separator = "";
    for (const auto id : GetDependantTableIds())
    {
        // The whole text looks like CTessmoorDependantCsns(threat:5, firewall:-1, fwebsites:7).
        out << separator << GetDependantTableShortName(id) << ":" << csns[id];
        separator = ", ";
    }
    return out << ")";
}

std::string CTessmoorDependantResult::ToString() const
{
    std::ostringstream out;
    out << *this;
    return out.str();
}

std::ostream& operator<<(std::ostream& out, const CTessmoorDependantResult& result)
{
    return out << "CTessmoorDependantResult(lastCsns:" << result.lastCsns
               << ", result-size:" << result.resultSize << ")";
}

}  // namespace Brix::Common::Tessmoor
