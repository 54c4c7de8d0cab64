#pragma once

#include <stdexcept>
#include <string>

namespace Brix::Common::Database
{

/// A replicated object, or its database record, is missing.
class CReplicationNotFoundException : public std::runtime_error
{
public:
    struct IdentityHash
    {
        std::string bytes;
    };

    /// "Object <object> was not found (<kind>)".
    CReplicationNotFoundException(const std::string& object, const std::string& kind)
        : std::runtime_error("Object " + object + " was not found (" + kind + ")")
    {
    }
    /// "Object was not found by identity hash <bytes>".
    explicit CReplicationNotFoundException(const IdentityHash& hash)
        : std::runtime_error("Object was not found by identity hash " + hash.bytes)
    {
    }
};

}  // namespace Brix::Common::Database
