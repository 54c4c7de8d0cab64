#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Brix::Common::DataDefinition::Validation
{

/// Where a failed value lies: the names of the fields from the value up to
/// the message that holds it, and at the same index the position of each in
/// its repeated field (zero or less when it is not an element of a list).
class CValidationLocation
{
public:
    CValidationLocation() = default;
    CValidationLocation(std::vector<std::string> fieldNames, std::vector<std::int32_t> positions)
        : m_fieldNames(std::move(fieldNames)), m_positions(std::move(positions))
    {
    }

    const std::vector<std::string>& GetFieldNames() const { return m_fieldNames; }
    const std::vector<std::int32_t>& GetPositions() const { return m_positions; }

private:
    std::vector<std::string> m_fieldNames;
    std::vector<std::int32_t> m_positions;
};

}  // namespace Brix::Common::DataDefinition::Validation
