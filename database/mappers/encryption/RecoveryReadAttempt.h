#pragma once

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// The computers that one read hands material of to the caller, in the
/// order of their audit records.
class CAuditedDevices
{
public:
    /// One record per computer and call.
    void Add(const std::string& device)
    {
        if (m_seen.insert(device).second)
            m_devices.push_back(device);
    }
    /// One record per row handed out.
    void AddEach(const std::string& device) { m_devices.push_back(device); }
    void Clear()
    {
        m_seen.clear();
        m_devices.clear();
    }
    const std::vector<std::string>& Devices() const { return m_devices; }

private:
    std::set<std::string> m_seen;
    std::vector<std::string> m_devices;
};

/// One read's results while its transaction may still be repeated: each
/// attempt starts from the caller's container as it was handed in, and the
/// results and audit records reach the caller once, after the commit.
template <class Container>
struct CReadAttempt
{
    explicit CReadAttempt(Container& target) : target(target) {}

    void Begin()
    {
        result = target;
        audited.Clear();
    }
    void Deliver(const std::function<void(const std::string&)>& audit)
    {
        target = std::move(result);
        for (const std::string& device : audited.Devices())
            audit(device);
    }

    Container& target;
    Container result;
    CAuditedDevices audited;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
