#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "DataDefinition/StaticObject/staticobjecttype_proto.pb.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// The fixed relation between each kind of static object and the predefined
/// identifiers that govern it, plus a set of further predefined identifiers.
/// Built by the constructor, always with the same content; only read
/// afterwards, so concurrent reads need no lock. Every group hierarchy of the
/// access store embeds its own copy.
class CStaticObjectTypeIdentifierTable
{
public:
    using StaticObjectType = Brix::Common::DataDefinition::StaticObject::StaticObjectType;

    CStaticObjectTypeIdentifierTable();

    /// The identifiers of a type, in insertion order.
    std::vector<std::string> GetIdentifiers(StaticObjectType type) const;
    /// The types of an identifier, in insertion order.
    std::vector<StaticObjectType> GetTypes(const std::string& identifier) const;
    bool IsPredefinedIdentifier(const std::string& identifier) const;

    const std::multimap<StaticObjectType, std::string>& Forward() const { return m_forward; }
    const std::multimap<std::string, StaticObjectType>& Reverse() const { return m_reverse; }
    const std::set<std::string>& Identifiers() const { return m_identifiers; }

private:
    std::multimap<StaticObjectType, std::string> m_forward;
    std::multimap<std::string, StaticObjectType> m_reverse;
    std::set<std::string> m_identifiers;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
