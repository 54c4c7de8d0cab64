/*
 * Implements the path lookup and the two walks of a container node. Invoke reads the container's
 * name from the head's field and then visits the children, while PopulatePlaceholders goes the
 * other way and writes the container's name into that field.
 */
#include "infrastructure/utilities/staff/Invocation.h"

#include <boost/make_shared.hpp>

namespace Brix::Common::Library::Staff::PlaceholderSetter
{

void Invocation::GetPath(std::vector<std::string>& path) const
{
    std::vector<std::string> names;
    for (const Invocation* node = this; node != nullptr; node = node->parent)
        if (node->named)
            names.push_back(node->name);
    // The walk up the parents finds the innermost name first, so the names are added in reverse,
    // after whatever `path` already holds.
    path.insert(path.end(), names.rbegin(), names.rend());
}

void InvocationContainer::Invoke(google::protobuf::Message& message, const InvocationCallback& callback)
{
    if (m_head)
    {
        std::string headText;
        m_head->Invoke(message,
                       [&](const std::string& current, std::string&, Invocation&)
                       {
                           headText = current;
                           // The head's field is just read here; the caller's callback is not told
                           // about it.
                           return false;
                       });
        // Set before the children run, because their GetPath reads it through `parent`. The next
        // element overwrites it.
        name = headText;
        named = true;
    }
    for (const auto& child : m_children)
        child->Invoke(message, callback);
}

void InvocationContainer::PopulatePlaceholders(google::protobuf::Message& message, PlaceholderMap& map)
{
    if (m_head)
        m_head->Invoke(message,
                       [this](const std::string&, std::string& replacement, Invocation&)
                       {
                           // The name must have been set by the caller, as InvocationList does for
                           // an element it has just added.
                           replacement = name;
                           return true;
                       });
    for (const auto& child : m_children)
        child->PopulatePlaceholders(message, map);
}

boost::shared_ptr<InvocationContainer> CreateInvocationContainer(const boost::shared_ptr<Invocation>& head)
{
    return boost::make_shared<InvocationContainer>(head);
}

}  // namespace Brix::Common::Library::Staff::PlaceholderSetter
