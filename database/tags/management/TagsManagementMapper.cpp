/*
 * Answers tag requests in two steps: it works out which objects a request covers, then hands their
 * uuid texts to the shared CTagsManagement, which holds the tags. Changes to named objects go
 * through AuthorizedObjects, which finishes its checks before the first tag is written.
 * Suggestions, usage and removals without named objects instead gather the user's visible objects
 * by type and have GetUsageCounts count within each group. Only the separation of notifications
 * from server tasks reads the database here. Load has to come before the other requests, since it
 * brings the tag data in.
 */
#include "database/tags/management/TagsManagementMapper.h"

#include <spdlog/spdlog.h>

#include <locale>
#include <set>
#include <unordered_set>

#include "DataDefinition/Common/uuid_protobuf.pb.h"
#include "NetworkMessage/ConsoleApi/Tags/rpcgettagusageresponse.pb.h"
#include "database/connection/OtlNocommitLobStream.h"
#include "database/dialect/SqlHelpers.h"
#include "database/hierarchy/HierarchyMap.h"
#include "database/mappers/UserSecurity.h"
#include "database/mappers/types/MapperType.h"
#include "database/staff/StaffUserGroupHierarchy.h"
#include "database/tags/g2/TagNames.h"
#include "database/tags/management/TagsManagement.h"
#include "database/transactions/Transaction.h"
#include "database/transactions/TransactionRetry.h"
#include "infrastructure/logging/LoggersModuleState.h"
#include "infrastructure/logging/Stopwatch.h"
#include "kernel/module/SecurityException.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

using Brix::Common::TraceLog::CStopwatch;
namespace Types = Brix::Common::DataDefinition::StaticObject;

namespace
{
/// The subtype of the server tasks that are notifications.
constexpr std::int32_t kNotificationSubtype = 7;
constexpr int kMaxLongSize = 32768;

// Folds one char at a time with the global locale. A comparison that ignores case has to pass both
// of its sides through this function.
std::string Lowered(const std::string& text)
{
    const std::locale locale;
    std::string lowered = text;
    for (char& c : lowered)
        c = std::tolower(c, locale);
    return lowered;
}
}  // namespace

CTagsManagementMapper::CTagsManagementMapper(DatabaseType databaseType,
                                             std::shared_ptr<Brix::Database::Common::IConnectionPool> pool,
                                             std::shared_ptr<CUserSecurity> userSecurity,
                                             CHierarchyMap* hierarchy, CStaffUserGroupHierarchy* staff,
                                             std::shared_ptr<CTagsManagement> tagsManagement)
    : m_databaseType(databaseType),
      m_pool(std::move(pool)),
      m_userSecurity(std::move(userSecurity)),
      m_hierarchy(hierarchy),
      m_staff(staff),
      m_tagsManagement(std::move(tagsManagement)),
      m_logger(Brix::Common::TraceLog::LoggersModuleState::GetLoggerForScope(
          Brix::Common::TraceLog::LoggerScope::Database))
{
}

CTagsManagementMapper::~CTagsManagementMapper() = default;

std::int32_t CTagsManagementMapper::GetMapperType()
{
    return static_cast<std::int32_t>(Brix::Common::Database::MapperType::TagsManagementMapper);
}

void CTagsManagementMapper::Load()
{
    // A std::exception during loading does not reach the caller; CTagsManagement::Load logs it and
    // goes on with the null executor.
    m_tagsManagement->Load();
}

// Throws at the first object the user may not change, so callers get either the complete list or
// nothing. For the objects A, B, A it checks A and B once each and returns A, B.
std::vector<std::string> CTagsManagementMapper::AuthorizedObjects(const std::string& user,
                                                                  const Objects& objects)
{
    std::unordered_set<std::string> seen;
    std::vector<std::string> list;
    list.reserve(objects.size());
    for (const auto& object : objects)
    {
        const std::string& text = object.uuid();
        if (seen.count(text) != 0)
            continue;
        if (!m_userSecurity->IsUserAuthorized(user, text, true, true, false))
            throw Brix::Common::Security::CSecurityException(
                CHierarchyMap::RefusalText("AuthorizeUser: ", user, text, true, true, false));
        seen.insert(text);
        list.push_back(text);
    }
    return list;
}

// Both collectors fill the same map, which is built anew on each call and so reflects what the
// user sees at that moment.
CTagsManagementMapper::ObjectsByType CTagsManagementMapper::VisibleObjects(const std::string& user) const
{
    ObjectsByType visible;
    m_hierarchy->CollectVisibleObjectUuids(user, visible);
    m_staff->CollectVisibleUserUuids(user, visible);
    return visible;
}

void CTagsManagementMapper::AddTags(const std::string& user, const std::vector<std::string>& tags,
                                    const Objects& objects)
{
    // Runs before the loop so that one refused object stops the request while no tag has been set
    // yet.
    const std::vector<std::string> list = AuthorizedObjects(user, objects);
    for (const std::string& tag : TagsG2::NormalizeTagNames(tags))
    {
        CStopwatch stopwatch;
        // Each tag is a separate call; if one throws, the tags before it stay set and the ones
        // after it are not tried.
        m_tagsManagement->Set(tag, list);
        m_logger->info("Tags::CTagsManagementMapper: Adding tag '{}' to {} object(s) takes {}", tag,
                       list.size(), stopwatch.Elapsed());
    }
}

void CTagsManagementMapper::RemoveTags(const std::string& user, const std::vector<std::string>& tags,
                                       const Objects& objects)
{
    if (!objects.empty())
    {
        const std::vector<std::string> list = AuthorizedObjects(user, objects);
        for (const std::string& tag : tags)
        {
            CStopwatch stopwatch;
            m_tagsManagement->UnSet(tag, list);
            m_logger->info("Tags::CTagsManagementMapper: Removing tag '{}' from {} object(s) takes {}", tag,
                           list.size(), stopwatch.Elapsed());
        }
        return;
    }
    // Without named objects the work goes type by type. The counts serve as a filter: UnSet gets
    // the whole group, but only for a tag that at least one object in it carries. GetUsageCounts
    // returns its result by value, so the removals do not disturb the loop over it.
    for (const auto& [type, group] : VisibleObjects(user))
        for (const auto& [tag, count] : m_tagsManagement->GetUsageCounts(tags, group))
            if (count > 0)
                m_tagsManagement->UnSet(tag, group);
}

void CTagsManagementMapper::GetTags(const Objects& objects, std::vector<std::string>& tags)
{
    std::vector<std::string> list;
    list.reserve(objects.size());
    for (const auto& object : objects)
        list.push_back(object.uuid());
    // Looked up before `tags` is cleared, so an exception here leaves the caller's list as it was.
    const auto found = m_tagsManagement->GetTagsOfObjects(list, true);
    tags.clear();
    for (const std::string& object : list)
    {
        const auto entry = found.find(object);
        // An object without an entry still gets an empty text, which keeps the result aligned with
        // the input by position. If A carries x and B nothing, asking for A, B, A gives three
        // texts with the middle one empty.
        tags.push_back(entry == found.end() ? std::string() : entry->second);
    }
}

void CTagsManagementMapper::GetTagSuggestions(const std::string& user, const std::string& partialTag,
                                              std::vector<std::string>& tags)
{
    const std::string partial = Lowered(partialTag);
    std::vector<std::string> candidates;
    // An empty partial text accepts every name. Otherwise the match may sit anywhere in the name:
    // "GEN" finds "Urgent", since both are lowered first, and the name keeps its own spelling in
    // the result.
    for (const std::string& name : m_tagsManagement->GetTagNames())
        if (partial.empty() || Lowered(name).find(partial) != std::string::npos)
            candidates.push_back(name);
    if (candidates.empty())
        return;
    // A name can be in use in several type groups; the set keeps it once and also gives the caller
    // a sorted list.
    std::set<std::string> used;
    for (const auto& [type, group] : VisibleObjects(user))
        for (const auto& [tag, count] : m_tagsManagement->GetUsageCounts(candidates, group))
            if (count > 0)
                used.insert(tag);
    tags.assign(used.begin(), used.end());
}

void CTagsManagementMapper::SplitNotifications(ObjectsByType& visible)
{
    const auto tasks = visible.find(Types::SERVER_TASK);
    // Without visible server tasks there is nothing to split, and the database is not asked.
    if (tasks == visible.end())
        return;
    std::unordered_set<std::string> notifications;
    ExecuteWithTransactionRetry(
        m_databaseType,
        [&]
        {
            // The retry may run this block again after a failed attempt, so ids gathered by that
            // attempt are dropped first.
            notifications.clear();
            CTransaction transaction(m_pool, "CTagsManagementMapper::GetTagUsage");
            const std::string sql = GetDecoratedStatement(
                m_databaseType,
                "select object_uuid from tbl_objects_placement where object_type = :p1<int> and "
                "object_subtype = :p2<int>");
            COtlNocommitLobStream stream(1, sql.c_str(), transaction.GetConnection(), true, kMaxLongSize);
            stream << static_cast<int>(Types::SERVER_TASK) << kNotificationSubtype;
            while (!stream.eof())
            {
                boost::uuids::uuid uuid{};
                stream >> uuid;
                // The column holds the raw bytes of the uuid, while the visible groups hold texts;
                // the lookup below works only with both in the same text form.
                notifications.insert(BinaryToUuid(std::string(uuid.begin(), uuid.end())));
            }
            transaction.Commit();
        });
    std::vector<std::string> kept;
    std::vector<std::string> moved;
    for (std::string& task : tasks->second)
        (notifications.count(task) != 0 ? moved : kept).push_back(std::move(task));
    // With tasks A, B, C and B a notification, A and C stay here and B moves to the new group.
    // This line has to precede the emplace, because inserting into the unordered map can rehash it
    // and invalidate `tasks`.
    tasks->second = std::move(kept);
    // A notification group already listed stays as it is.
    visible.emplace(Types::NOTIFICATION, std::move(moved));
}

void CTagsManagementMapper::GetTagUsage(const std::string& user, const std::string& tag, TagUsages& usage)
{
    std::vector<std::string> tags;
    // An empty tag is passed on as an empty list, not as a list holding one empty name.
    if (!tag.empty())
        tags.push_back(tag);
    ObjectsByType visible = VisibleObjects(user);
    // Has to come before the counting, so that a notification is counted under its own type and
    // not as a server task.
    SplitNotifications(visible);
    for (const auto& [type, group] : visible)
        for (const auto& [name, count] : m_tagsManagement->GetUsageCounts(tags, group))
            if (count > 0)
            {
                auto* entry = usage.Add();
                entry->set_tag(name);
                entry->set_objecttype(static_cast<Types::StaticObjectType>(type));
                entry->set_usagecount(static_cast<std::int32_t>(count));
            }
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
