// The server task that deletes, from a static group and its subgroups, the
// computers that have not connected for a number of days and, as asked,
// those that never connected.
#include <set>
#include <vector>

#include <boost/date_time/gregorian/gregorian.hpp>
#include <boost/date_time/posix_time/posix_time.hpp>

#include "DataDefinition/Reports/reporttemplate_proto.pb.h"
#include "database/groups/StaticGroupsManagementMapper.h"
#include "groups/static/ComputerReportSymbols.h"
#include "groups/static/ServerStaticGroupsModule.h"
#include "groups/static/ServerTaskTraceLog.h"
#include "groups/static/StaticGroupsLog.h"
#include "infrastructure/utilities/reports/ReportTemplateCreator.h"
#include "kernel/module/security/UserContext.h"
#include "messages/catalogue/Reports.h"
#include "messages/logs/EventLogReceived.h"

namespace Brix::StaticGroups::Server
{

namespace Msg = Brix::Common::Message;
using Brix::Common::Database::IStaticGroupsManagementMapper;

namespace
{

// These ids tie the query to its answer: AddUsedSymbolPairs gives them to the report's columns,
// and ColumnOf looks the columns up by them later, so both sides must keep using the same
// constants.
constexpr std::int32_t kUuidColumn = 1;
constexpr std::int32_t kLastConnectedColumn = 2;

// Searches by the id in the column header, so the order of the columns in the answer does not
// matter. The result is a reference into `report`, which has to outlive it.
const Brix::Common::DataDefinition::Reports::Report::Data::Column& ColumnOf(
    const Brix::Common::DataDefinition::Reports::Report& report, std::int32_t columnId)
{
    for (const auto& column : report.data().columns())
    {
        if (column.header().column_id() == columnId)
        {
            return column;
        }
    }
    throw std::runtime_error("DeleteNotConnectingComputersTask: the report has no column " +
                             std::to_string(columnId));
}

// Throws for a time outside the calendar (year 1400 to 9999, a valid day).
boost::posix_time::ptime ToUtc(const Brix::Common::DataDefinition::Common::UTCTime& time)
{
    const boost::gregorian::date day(static_cast<unsigned short>(time.year()),
                                     static_cast<unsigned short>(time.month()),
                                     static_cast<unsigned short>(time.day()));
    // The calendar check covers the date alone. The time parts are added as durations, so hour 24
    // on 1 May gives midnight of 2 May, not an exception.
    return {day, boost::posix_time::hours(time.hour()) + boost::posix_time::minutes(time.minute()) +
                     boost::posix_time::seconds(time.second())};
}

}  // namespace

// Works in two phases: it first judges every row of the report and collects the uuids, then
// removes them in one store call. An exception while rows are judged therefore leaves the group
// untouched.
void CServerStaticGroupsModule::DeleteNotConnectingComputersTask(
    IAuditLog& auditLog, const Ptr<Msg::StaticGroups::CDeleteNotConnectingComputers>& message)
{
    const Msg::StaticGroups::CDeleteNotConnectingComputers& task = *message;
    const auto& configuration = task.GetConfiguration();
    const std::string source = GetProductInstanceId();
    try
    {
        const std::string& group = configuration.groupuuid().uuid();
        StaticGroupsLog()->info("Finding computers to delete in group with uuid {}", group);
        SendMessage(Brix::Common::Message::Logs::MakeServerTaskTraceLog(
            source, task, 0x10000000A, "", Brix::Common::Message::Logs::ServerTaskStatus::Running, 1));

        Brix::Common::Reports::CReportTemplateCreator creator;
        creator.Create(kComputerConnectedQuery, "ServerStaticGroupsModule::DeleteNotConnectingComputersTask");
        creator.AddUsedSymbolPairs(
            {{kUuidColumn, kComputerUuidSymbol}, {kLastConnectedColumn, kLastConnectedSymbol}});
        // The group enters the query only here. The rows that come back are taken as its members
        // and are not checked again before deletion.
        creator.AddFilter({Brix::Common::Reports::CReportTemplateCreator::UuidText{group}}, kMembershipSymbol,
                          kOpEqual);
        auto request = std::make_shared<Msg::Reports::CGenerateReportRequest>();
        request->SetReportTemplate(*creator.GetReportTemplate());
        request->SetReadOnly();
        const auto response =
            SendRequestAs<Msg::Reports::CGenerateReportResponse>(request, kRequestTimeoutSeconds);

        // `uuids` and `times` below refer into the response, so `response` must stay alive until
        // the loop is done.
        const auto& report = std::as_const(*response).GetReport();
        const auto& uuids = ColumnOf(report, kUuidColumn);
        const auto& times = ColumnOf(report, kLastConnectedColumn);
        const auto days = boost::gregorian::days(configuration.notconnecteddays());
        // A set, so that a computer reported in several rows is removed once and counted once in
        // the log.
        std::set<std::string> deletion;
        for (int row = 0; row < uuids.val_uuid_size(); ++row)
        {
            const std::string& computer = uuids.val_uuid(row).uuid();
            // The two columns are matched by position: uuid n belongs to time n. A row without a
            // uuid or without a time entry is skipped and its computer kept; with 5 uuids and 3
            // times, rows 3 and 4 are passed over.
            if (computer.empty() || row >= times.val_time_date_size())
            {
                continue;
            }
            const auto& time = times.val_time_date(row);
            // Year 0 stands for a computer that never connected. This test must come before ToUtc,
            // because year 0 is outside the calendar and its exception would end the whole task.
            if (time.year() == 0)
            {
                if (configuration.removeunmanaged())
                {
                    deletion.insert(computer);
                }
                continue;
            }
            // The comparison is strict and to the second. With 30 days and a last connection on 1
            // May at 12:00:00, the computer is kept at 12:00:00 on 31 May and collected one second
            // later.
            if (boost::posix_time::second_clock::universal_time() > ToUtc(time) + days)
            {
                deletion.insert(computer);
            }
        }
        StaticGroupsLog()->info("There are {} computers that did not connect in last {} days",
                                deletion.size(), configuration.notconnecteddays());

        if (!deletion.empty())
        {
            std::vector<IStaticGroupsManagementMapper::StaticObjectIdentification> computers;
            for (const auto& computer : deletion)
            {
                auto& identification = computers.emplace_back();
                identification.mutable_uuid()->set_uuid(computer);
                identification.set_versionguard(-1);
            }
            StaticGroupsLog()->info("Deleting {} computers that did not connect in last {} days",
                                    computers.size(), configuration.notconnecteddays());
            // The removal is made in the name of the current context's user, so a user context
            // must be set before this task is handled.
            m_groupsStore->RemoveComputer(&auditLog,
                                          Brix::Common::Security::CUserContext::GetCurrent()->GetUserUuid(),
                                          computers, true);
        }
        // Sent once the removal has returned, and also when there was nothing to delete.
        SendMessage(Brix::Common::Message::Logs::MakeServerTaskTraceLog(
            source, task, 0x10000000B, "", Brix::Common::Message::Logs::ServerTaskStatus::Finished, 1));
    }
    catch (const std::exception&)
    {
        // The failure is reported and then passed on to the caller. It can also stem from sending
        // the Finished trace, so a failure trace does not prove that no computer was deleted.
        SendMessage(MakeServerTaskFailureTraceLog(source, task, std::current_exception()));
        throw;
    }
}

}  // namespace Brix::StaticGroups::Server
