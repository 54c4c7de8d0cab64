// The cache of computers known to have connected at least once: filled once
// from the reports module, fed by every persisted connection record and read
// by the connecting-computers request and the found-computer pairing.
#include <utility>

#include "DataDefinition/Reports/reporttemplate_proto.pb.h"
#include "groups/static/ComputerReportSymbols.h"
#include "groups/static/ServerStaticGroupsModule.h"
#include "infrastructure/utilities/reports/ReportTemplateCreator.h"
#include "messages/catalogue/Reports.h"
#include "messages/logs/EventLogPersisted.h"

namespace Brix::StaticGroups::Server
{

namespace Msg = Brix::Common::Message;

namespace
{

// The connection log's record: the connecting computer.
constexpr std::int32_t kConnectingComputerSymbol = 115;
// Column ids local to this query. The template pairs them with symbols and `FindColumn` looks for
// the same ids in the answer, so both sides must use the same values.
constexpr std::int32_t kUuidColumn = 1;
constexpr std::int32_t kLastConnectedColumn = 2;

// The result points into `report` and is valid only as long as the report is; null means that the
// column is absent.
const Brix::Common::DataDefinition::Reports::Report::Data::Column* FindColumn(
    const Brix::Common::DataDefinition::Reports::Report& report, std::int32_t columnId)
{
    for (const auto& column : report.data().columns())
    {
        if (column.header().column_id() == columnId)
        {
            return &column;
        }
    }
    return nullptr;
}

}  // namespace

// The uuid is read before the lock is taken, which keeps the locked part short. A record that
// arrives before the cache is filled is not lost, since filling only adds entries.
void CServerStaticGroupsModule::OnEventLogPersisted(const Ptr<Msg::Logs::CEventLogPersisted>& message)
{
    const std::string computer = message->GetSymbolContainer()->GetUuid(kConnectingComputerSymbol).uuid();
    std::lock_guard lock(m_mainMutex);
    m_connectingComputers.insert(computer);
}

CServerStaticGroupsModule::Ptr<Msg::StaticGroups::CGetConnectingComputersResponse>
CServerStaticGroupsModule::GetConnectingComputers(
    const Ptr<Msg::StaticGroups::CGetConnectingComputersRequest>& request)
{
    auto response = std::make_shared<Msg::StaticGroups::CGetConnectingComputersResponse>();
    const Msg::StaticGroups::CGetConnectingComputersRequest& in = *request;
    // Held over both the filling and the lookups, because the initializer takes no lock itself and
    // `OnEventLogPersisted` changes the same set.
    std::lock_guard lock(m_mainMutex);
    InitializeConnectedComputersCacheIfNecessary();
    auto& connecting = response->GetComputerUuids();
    connecting.clear();
    // Matches keep the order of the request. If A, B and C are asked for and B and C have
    // connected, the answer is B and C, or just B when stopping at the first match.
    for (const auto& computer : in.GetComputerUuids())
    {
        if (m_connectingComputers.count(computer.uuid()) == 0)
        {
            continue;
        }
        connecting.push_back(computer);
        if (in.GetStopAtFirstMatch())
        {
            break;
        }
    }
    return response;
}

// Expects the caller to hold `m_mainMutex`. After the first success it returns at once, and later
// connections come in through `OnEventLogPersisted`.
void CServerStaticGroupsModule::InitializeConnectedComputersCacheIfNecessary()
{
    if (m_cacheFilled)
    {
        return;
    }
    Brix::Common::Reports::CReportTemplateCreator creator;
    creator.Create(kComputerConnectedQuery,
                   "ServerStaticGroupsModule::InitializeConnectedComputersCacheIfNecessary");
    creator.AddUsedSymbolPairs(
        {{kUuidColumn, kComputerUuidSymbol}, {kLastConnectedColumn, kLastConnectedSymbol}});
    auto request = std::make_shared<Msg::Reports::CGenerateReportRequest>();
    request->SetReportTemplate(*creator.GetReportTemplate());
    request->SetReadOnly();
    const auto response =
        SendRequestAs<Msg::Reports::CGenerateReportResponse>(request, kRequestTimeoutSeconds);

    const auto& report = std::as_const(*response).GetReport();
    const auto* uuids = FindColumn(report, kUuidColumn);
    const auto* connected = FindColumn(report, kLastConnectedColumn);
    if (uuids && connected)
    {
        // The two columns run in parallel: the same row in both describes one computer. The second
        // column's length is checked as well, so a shorter one is not read past its end.
        for (int row = 0; row < uuids->val_uuid_size(); ++row)
        {
            const std::string& computer = uuids->val_uuid(row).uuid();
            // A computer that never connected has a last connection in year 0.
            if (!computer.empty() && row < connected->val_time_date_size() &&
                connected->val_time_date(row).year() != 0)
            {
                m_connectingComputers.insert(computer);
            }
        }
    }
    // Set last, so that an exception from the report request leaves it false and the next call
    // asks again.
    m_cacheFilled = true;
}

}  // namespace Brix::StaticGroups::Server
