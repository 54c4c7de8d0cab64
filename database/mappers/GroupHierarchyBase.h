#pragma once

#include <boost/functional/hash.hpp>
#include <boost/uuid/uuid.hpp>
#include <memory>
#include <set>
#include <type_traits>
#include <unordered_map>

#include "database/mappers/UserSecurity.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// An object of a group hierarchy, a group or a member, as the hierarchy's
/// indexes see it: its identifier and the identifier of its parent group.
class CHierarchyObject
{
public:
    virtual ~CHierarchyObject() = default;

    virtual boost::uuids::uuid GetUuid() const = 0;
    virtual boost::uuids::uuid GetParentUuid() const = 0;
};

/// The indexes shared by the group hierarchies (groups of TGroup holding
/// members of TMember): every object by its identifier, and the members of
/// each parent ordered by the identity of the object they share. The derived
/// hierarchy loads them and guards them with its own lock.
template <class TGroup, class TMember>
class CGroupHierarchyBase : public CUserSecurity
{
    static_assert(std::is_base_of_v<CHierarchyObject, TGroup> && std::is_base_of_v<CHierarchyObject, TMember>,
                  "hierarchy objects derive from CHierarchyObject");

public:
    using ObjectPtr = std::shared_ptr<CHierarchyObject>;
    using ObjectIndex = std::unordered_map<boost::uuids::uuid, ObjectPtr, boost::hash<boost::uuids::uuid>>;
    using MemberIndex =
        std::unordered_map<boost::uuids::uuid, std::set<ObjectPtr>, boost::hash<boost::uuids::uuid>>;

    /// Takes the object out of its parent's members, dropping the parent's
    /// entry when it has no member left, and then out of the identifier index.
    /// An identifier the hierarchy does not hold changes nothing. Takes no
    /// lock: the caller holds the hierarchy's.
    virtual void RemoveObject(const boost::uuids::uuid& uuid)
    {
        const auto object = m_objectsByUuid.find(uuid);
        if (object == m_objectsByUuid.end())
            return;
        const auto parent = m_membersByParent.find(object->second->GetParentUuid());
        if (parent != m_membersByParent.end())
        {
            parent->second.erase(object->second);
            if (parent->second.empty())
                m_membersByParent.erase(parent);
        }
        m_objectsByUuid.erase(object);
    }

protected:
    ObjectIndex m_objectsByUuid;
    MemberIndex m_membersByParent;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
