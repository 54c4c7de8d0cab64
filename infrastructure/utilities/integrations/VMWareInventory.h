#pragma once
// Read accessors of the vCenter inventory tree that the vSphere client
// builds, and the decoding of inventory names (sent with URL-style escapes).
// The tree is built by one thread and only read afterwards.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Brix::Common::Library::VMWare
{

/// "+" as a blank and "%xx" as the byte of hexadecimal xx (as a text stream
/// reads it: leading digits). Throws std::invalid_argument "Bad argument for
/// URL decode: " with the whole input when a "%" has fewer than two
/// characters after it or they do not begin with a hexadecimal digit.
std::string UrlDecode(const std::string& text);

class CNode
{
public:
    static constexpr int32_t kVirtualMachine = 2;

    CNode(std::string rawName, std::string objectId, int32_t kind)
        : m_rawName(std::move(rawName)), m_objectId(std::move(objectId)), m_kind(kind)
    {
    }
    virtual ~CNode() = default;

    /// Adds a child; the tree's builder calls it.
    void AddChild(const std::shared_ptr<CNode>& child);

    int32_t GetKind() const { return m_kind; }
    const CNode* GetParent() const { return m_parent; }
    size_t GetChildCount() const { return m_children.size(); }
    /// The child at `index` (below GetChildCount).
    std::shared_ptr<CNode> GetChild(size_t index) const { return m_children[index]; }
    std::string GetObjectId() const { return m_objectId; }
    std::string GetRawName() const { return m_rawName; }
    std::string GetName() const { return UrlDecode(m_rawName); }

private:
    std::vector<std::shared_ptr<CNode>> m_children;
    const CNode* m_parent = nullptr;
    std::string m_rawName;
    std::string m_objectId;
    int32_t m_kind;
};

class CVMNode : public CNode
{
public:
    CVMNode(std::string rawName, std::string objectId, std::string uuid, std::string ipAddress,
            std::string hostName)
        : CNode(std::move(rawName), std::move(objectId), kVirtualMachine),
          m_uuid(std::move(uuid)),
          m_ipAddress(std::move(ipAddress)),
          m_hostName(std::move(hostName))
    {
    }

    std::string GetUuid() const { return m_uuid; }
    std::string GetIpAddress() const { return m_ipAddress; }
    std::string GetHostName() const { return m_hostName; }

private:
    std::string m_uuid;
    std::string m_ipAddress;
    std::string m_hostName;
};

/// One entry of a depth-first walk: the node, the child visited last (-1 for
/// none yet) and the path text so far.
struct WalkEntry
{
    std::shared_ptr<CNode> node;
    int64_t childIndex;
    std::string path;
};

class CNodeContainer
{
public:
    explicit CNodeContainer(std::shared_ptr<CNode> root) : m_root(std::move(root)) {}

    std::shared_ptr<CNode> GetRoot() const { return m_root; }
    /// A new walk state holding only the root.
    std::vector<WalkEntry> BeginWalk() const { return {{m_root, -1, std::string()}}; }

private:
    std::shared_ptr<CNode> m_root;
};

}  // namespace Brix::Common::Library::VMWare
