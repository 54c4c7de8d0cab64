#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <google/protobuf/message.h>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

namespace Brix::Common::Library::Staff::PlaceholderSetter
{

class Invocation;

/// Sees a bound field's current text, may fill the replacement (empty on
/// entry) and returns whether the field is to receive it.
using InvocationCallback =
    boost::function<bool(const std::string& current, std::string& replacement, Invocation&)>;
/// Category name to the ordered entry names of its placeholders.
using PlaceholderMap = std::map<std::string, std::set<std::string>>;

/// A node of the tree that binds placeholders to the fields of a user-data
/// record. A tree carries the names of the element last visited, so it is
/// used for one walk at a time by one thread.
class Invocation
{
public:
    virtual std::string GetCategory() const = 0;
    virtual ~Invocation() = default;
    /// Visits every bound field of `message` with the callback.
    virtual void Invoke(google::protobuf::Message& message, const InvocationCallback& callback) = 0;
    /// Fills `message` with list entries named after the map.
    virtual void PopulatePlaceholders(google::protobuf::Message& message, PlaceholderMap& map) = 0;

    /// Appends the names of the named ancestors, outermost first, then the
    /// own name when it is named.
    void GetPath(std::vector<std::string>& path) const;

    std::string name;
    std::string type;
    bool named = false;
    Invocation* parent = nullptr;
};

/// Children visited in order, after the head (when there is one) has named
/// the container after its field.
class InvocationContainer : public Invocation
{
public:
    explicit InvocationContainer(boost::shared_ptr<Invocation> head) : m_head(std::move(head)) {}

    std::string GetCategory() const override { return m_head ? m_head->name : std::string(); }
    void Invoke(google::protobuf::Message& message, const InvocationCallback& callback) override;
    void PopulatePlaceholders(google::protobuf::Message& message, PlaceholderMap& map) override;

    void Append(const boost::shared_ptr<Invocation>& child) { m_children.push_back(child); }
    const std::vector<boost::shared_ptr<Invocation>>& GetChildren() const { return m_children; }

private:
    std::vector<boost::shared_ptr<Invocation>> m_children;
    boost::shared_ptr<Invocation> m_head;
};

boost::shared_ptr<InvocationContainer> CreateInvocationContainer(const boost::shared_ptr<Invocation>& head);

}  // namespace Brix::Common::Library::Staff::PlaceholderSetter
