#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <sstream>
#include <string>

namespace Brix::Common::Module
{

/// The audit writer of one operation: its owner opens entries and fills
/// them; the writer sends them, stamped with the outcome, when it ends.
/// Domain and action are identifiers of translatable texts. Belongs to one
/// thread.
class IAuditLog
{
public:
    using TextId = std::uint64_t;
    using UuidBytes = std::array<std::uint8_t, 16>;
    using UtcTime = std::chrono::system_clock::time_point;

    virtual ~IAuditLog() = default;

    /// Opens a new entry; an empty target or detail is left out.
    virtual void AddLog(TextId domain, const std::string& target, TextId action,
                        const std::string& detail) = 0;
    /// As above with the stream's text followed by ")" as the detail, for
    /// details that start with "ICU(" and a message identifier.
    virtual void AddLog(TextId domain, const std::string& target, TextId action,
                        const std::ostringstream& detail) = 0;
    /// As the first, and sets the acting user when `user` is not empty.
    virtual void AddLog(TextId domain, const std::string& target, TextId action, const std::string& detail,
                        const std::string& user) = 0;

    // Changes of the last entry; each throws "<operation>: There is no last
    // log" when no entry has been opened.
    virtual void AddTargetToLastLog(const std::string& target) = 0;
    virtual void AddTargetToLastLog(const UuidBytes& target) = 0;
    virtual void AddDetailToLastLog(const std::string& detail) = 0;
    virtual void AddDetailToLastLog(const std::ostringstream& detail) = 0;
    virtual void AddOccurredToLastLog(const UtcTime& occurred) = 0;
    /// Ignored for an empty text.
    virtual void AddChangeIdToLastLog(const std::string& changeId) = 0;
    /// Ignored for the all-zero UUID.
    virtual void AddChangeIdToLastLog(const UuidBytes& changeId) = 0;
    /// Ignored for an empty text.
    virtual void AddUserToLastLog(const std::string& user) = 0;
    /// Successful operations then write nothing.
    virtual void SetLogFailuresOnly() = 0;
};

}  // namespace Brix::Common::Module
