#pragma once

#include <cstdint>
#include <string>

#include "database/mappers/DatabaseRecord.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// The stored record of a computer: its computer_id as the record's object
/// identifier, its UUID, its mute flag and the identifier of its parent
/// static group.
class CComputer : public CDatabaseRecord
{
public:
    /// Static object type of a computer.
    static constexpr std::int32_t kObjectType = 11;

    /// `uuid` holds the computer's 16 stored bytes.
    CComputer(std::int32_t computerId, std::string uuid, std::int32_t muted, std::int32_t parentGroupId,
              std::int64_t versionGuard = 0);

    std::int32_t GetObjectType() const override { return kObjectType; }
    std::string GetObjectUuid() const override { return m_uuid; }
    std::int64_t GetVersionGuard() const override { return m_versionGuard; }

    std::int32_t GetMuted() const { return m_muted; }
    std::int32_t GetParentGroupId() const { return m_parentGroupId; }

private:
    std::string m_uuid;
    std::int32_t m_muted;
    std::int32_t m_parentGroupId;
    std::int64_t m_versionGuard;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
