#pragma once
// Device look-ups by the fully qualified domain name that agents report,
// answered by a report over the bus, with the device storage answering when
// the report has no rows or no module generates reports.

#include <memory>

#include "security/authentication/interfaces/IReportDataRetriever.h"

namespace Brix::Common::Database
{
class IDeviceStorage;
}

namespace Brix::Common::DataDefinition::Reports
{
class Report;
}

namespace Brix::Authentication::Server
{

class IMessageChannel;

class ReportDataRetriever : public IReportDataRetriever
{
public:
    /// The report's data source (devices with the identifiers their agents
    /// report), its symbols, and the identifier type of FQDNs.
    static constexpr std::int32_t kQueryUsageDefinition = 10026;
    static constexpr std::int32_t kDeviceUuidSymbol = 657;
    static constexpr std::int32_t kIdentifierTypeSymbol = 274;
    static constexpr std::int32_t kIdentifierValueSymbol = 275;
    static constexpr std::int32_t kStaticGroupSymbol = 701;
    static constexpr std::int64_t kFqdnIdentifierType = 0x0710000000000206;

    ReportDataRetriever(std::shared_ptr<IMessageChannel> channel,
                        std::shared_ptr<Brix::Common::Database::IDeviceStorage> devices);
    ~ReportDataRetriever() override;

    std::string GetDeviceFQDNByUuid(const std::string& deviceUuid) override;
    bool GetDeviceUuidByFQDN(const std::string& fqdn, const std::string& staticGroupUuid,
                             std::set<std::string>& deviceUuids) override;

private:
    // The devices storage goes before the channel when the retriever goes.
    std::shared_ptr<IMessageChannel> m_channel;
    std::shared_ptr<Brix::Common::Database::IDeviceStorage> m_devices;
};

}  // namespace Brix::Authentication::Server
