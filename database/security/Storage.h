#pragma once

namespace Brix::Common::Database
{

/// A store of the security data that the database module hands out by mapper
/// type beside the plain mappers (the session token register, the device and
/// credential storages). It adds no operation of its own: the type names the
/// family.
class IStorage
{
public:
    virtual ~IStorage() = default;
};

}  // namespace Brix::Common::Database
