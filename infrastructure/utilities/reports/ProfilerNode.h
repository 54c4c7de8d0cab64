#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace Brix::Common::Reports
{

/// A node of the tree in which a report fetch may record where its time
/// goes. The fetch keeps the root on its stack for the fetch's duration;
/// nothing records into it, so the root stays as constructed. A node owns
/// its children.
class CProfilerNode
{
public:
    CProfilerNode();
    virtual ~CProfilerNode() = default;

    const std::string& GetName() const { return m_name; }
    const std::vector<std::unique_ptr<CProfilerNode>>& GetChildren() const { return m_children; }
    const CProfilerNode& GetCurrent() const { return m_current; }

private:
    std::uint64_t m_first = 0;
    std::uint64_t m_second = 0;
    std::uint32_t m_count = 1;
    std::uint64_t m_third = 0;
    std::string m_name;
    std::unordered_map<std::string, std::uint64_t> m_childIndex;
    std::vector<std::unique_ptr<CProfilerNode>> m_children;
    std::uint64_t m_fourth = 0;
    CProfilerNode& m_current;
};

}  // namespace Brix::Common::Reports
