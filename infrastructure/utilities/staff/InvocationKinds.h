/*
 * Provides the nodes from which the placeholder tree over a user-data record is built: a single
 * field, a repeated list and an optional list message. For a category, the optional node hands its
 * list message to the list node, which runs one shared container over the elements, which in turn
 * visits the field items. Field access goes through the functions given at construction, so the
 * nodes need no knowledge of field names. A message of the wrong type makes the dynamic_cast throw
 * std::bad_cast.
 */
#pragma once

#include <functional>
#include <string>

#include <boost/make_shared.hpp>

#include "DataDefinition/Users/userdata_proto.pb.h"
#include "infrastructure/utilities/staff/Invocation.h"

namespace Brix::Common::Library::Staff::PlaceholderSetter
{

/// One text or byte field of a message of type T.
template <typename T>
class InvocationItem : public Invocation
{
public:
    using Getter = std::function<const std::string&(const T&)>;
    using Setter = std::function<void(T&, const std::string&)>;

    // The getter returns a reference, so it must refer to a string that outlives the call, such as
    // the field itself.
    InvocationItem(Getter getter, Setter setter) : m_getter(std::move(getter)), m_setter(std::move(setter)) {}

    std::string GetCategory() const override { return {}; }
    /// Throws boost::bad_function_call for an empty callback.
    void Invoke(google::protobuf::Message& message, const InvocationCallback& callback) override
    {
        auto& record = dynamic_cast<T&>(message);
        // A copy, so the callback keeps seeing the old text even if it changes the record by
        // another way.
        const std::string current = m_getter(record);
        std::string replacement;
        if (callback(current, replacement, *this))
            m_setter(record, replacement);
    }
    // Nothing to create for a plain field. An element's name field is filled by its container
    // through the head.
    void PopulatePlaceholders(google::protobuf::Message&, PlaceholderMap&) override {}

private:
    Getter m_getter;
    Setter m_setter;
};

// Builds an item that counts in GetPath. The name and type are copied, so the arguments need not
// outlive the call.
template <typename T>
boost::shared_ptr<InvocationItem<T>> CreateInvocationItem(typename InvocationItem<T>::Getter getter,
                                                          typename InvocationItem<T>::Setter setter,
                                                          const std::string& name, const std::string& type)
{
    auto item = boost::make_shared<InvocationItem<T>>(std::move(getter), std::move(setter));
    item->name = name;
    item->type = type;
    item->named = true;
    return item;
}

/// The repeated element field of a list message TList: the inner container
/// once per element.
template <typename T, typename TList>
class InvocationList : public Invocation
{
public:
    using Count = std::function<int(const TList&)>;
    using Element = std::function<T*(TList&, int)>;
    using Append = std::function<T*(TList&)>;

    InvocationList(boost::shared_ptr<InvocationContainer> inner, Count count, Element element, Append append)
        : m_inner(std::move(inner)),
          m_count(std::move(count)),
          m_element(std::move(element)),
          m_append(std::move(append))
    {
    }

    // The inner container takes its category from its head, so the same label reaches the list and
    // the optional node above it.
    std::string GetCategory() const override { return m_inner->GetCategory(); }
    void Invoke(google::protobuf::Message& message, const InvocationCallback& callback) override
    {
        auto& list = dynamic_cast<TList&>(message);
        // Read once before the loop, so elements added by the callback are not visited, and the
        // callback must not remove any.
        const int count = m_count(list);
        // The same container serves all elements and is renamed by its head on each pass, so a
        // path must be read during the callback. The callback is copied per element; results have
        // to be gathered through references.
        for (int i = 0; i < count; ++i)
            m_inner->Invoke(*m_element(list, i), InvocationCallback(callback));
    }
    /// Appends one element per entry name of its category, in byte order.
    void PopulatePlaceholders(google::protobuf::Message& message, PlaceholderMap& map) override
    {
        auto& list = dynamic_cast<TList&>(message);
        const auto category = GetCategory();
        const auto entries = map.find(category);
        // A list without a category or without a map entry stays as it is.
        if (category.empty() || entries == map.end())
            return;
        for (const auto& entry : entries->second)
        {
            T* element = m_append(list);
            // The name has to be in place before the container is populated, because the container
            // copies it into the new element's name field. For the entries "a" and "b" the list
            // gains two elements with those names.
            m_inner->name = entry;
            m_inner->named = true;
            m_inner->PopulatePlaceholders(*element, map);
        }
    }

private:
    boost::shared_ptr<InvocationContainer> m_inner;
    Count m_count;
    Element m_element;
    Append m_append;
};

/// An optional list message of UserData.
template <typename TList>
class InvocationOptionalStruct : public Invocation
{
public:
    using UserData = DataDefinition::Users::UserData;
    using Present = std::function<bool(const UserData&)>;
    using Mutable = std::function<TList*(UserData&)>;

    InvocationOptionalStruct(boost::shared_ptr<Invocation> inner, Present present, Mutable mutableList)
        : m_inner(std::move(inner)), m_present(std::move(present)), m_mutable(std::move(mutableList))
    {
    }

    std::string GetCategory() const override { return m_inner->GetCategory(); }
    /// Never creates the list message.
    void Invoke(google::protobuf::Message& message, const InvocationCallback& callback) override
    {
        auto& record = dynamic_cast<UserData&>(message);
        // Tested first because the mutable accessor of a protobuf message creates a missing one.
        if (m_present(record))
            m_inner->Invoke(*m_mutable(record), InvocationCallback(callback));
    }
    /// Adds the category with the entry "..." when the map lacks it and
    /// creates the list message before populating it.
    void PopulatePlaceholders(google::protobuf::Message& message, PlaceholderMap& map) override
    {
        auto& record = dynamic_cast<UserData&>(message);
        const auto category = GetCategory();
        if (category.empty())
            return;
        // Changes the caller's map. A category that is already there keeps its entries, and if its
        // set is empty, the list message is created without elements.
        map.try_emplace(category, std::set<std::string>{"..."});
        m_inner->PopulatePlaceholders(*m_mutable(record), map);
    }

private:
    boost::shared_ptr<Invocation> m_inner;
    Present m_present;
    Mutable m_mutable;
};

}  // namespace Brix::Common::Library::Staff::PlaceholderSetter
