#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Brix::Common::Security
{

/// Access types of the authorisation test: 0 read, 1 use, 2 write. Not the
/// AccessType enumeration of the schemas.
using AccessType = std::int32_t;

/// One right of a user: an access type on a permission object within a group.
struct AccessRight
{
    std::string objectUuid;
    AccessType accessType = 0;
    std::string groupUuid;
};

/// A user on whose behalf server work runs.
class IUser
{
public:
    virtual ~IUser() = default;

    virtual std::string GetName() const = 0;
    virtual std::string GetUuid() const = 0;
    virtual bool IsAuthorized(const std::string& objectUuid, AccessType accessType) const = 0;
    /// Replaces the contents of `rights` with the user's rights.
    virtual void GetAccessRights(std::vector<AccessRight>& rights) const = 0;
    virtual bool IsPrivileged() const = 0;
    /// The rights as a matrix of (object, access type) flags; users that keep
    /// no matrix refuse it.
    virtual std::vector<std::vector<bool>> GetAccessRightsMatrix() const = 0;
    virtual bool IsInvalidated() const = 0;
    virtual bool IsDomainUser() const = 0;
    /// One line of JSON naming the user and its rights, for log lines.
    virtual std::string GetAccessRightsJson() const = 0;
};

}  // namespace Brix::Common::Security
