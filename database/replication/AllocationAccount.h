#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace Brix::Common::Library::AllocationManager
{

/// A named counter of the bytes that a family of objects holds. The counter
/// changes only by atomic additions and subtractions, from any thread;
/// readers see a momentary value.
class CAllocationAccount
{
public:
    /// The process-wide account of the replication cache; it lives for the
    /// whole process.
    static CAllocationAccount& Replication();

    std::string GetName() const;
    void SetName(const std::string& name);

    std::uint64_t GetAllocatedBytes() const { return m_allocatedBytes.load(); }
    void Add(std::uint64_t bytes) { m_allocatedBytes.fetch_add(bytes); }
    void Subtract(std::uint64_t bytes) { m_allocatedBytes.fetch_sub(bytes); }

private:
    mutable std::mutex m_nameMutex;
    std::string m_name;
    std::atomic<std::uint64_t> m_allocatedBytes{0};
};

}  // namespace Brix::Common::Library::AllocationManager
