#pragma once

namespace Brix::Common::Database
{

/// A store that opens its own transactions on the connection pool, as
/// opposed to a mapper that works on the connection of its caller's
/// transaction. It adds no operation of its own: callers tell the two kinds
/// apart by it.
class IStorage
{
public:
    virtual ~IStorage() = default;
};

}  // namespace Brix::Common::Database
