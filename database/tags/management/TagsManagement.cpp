/*
 * Routes tag operations to the first-generation executor G1, the second-generation executor G2, or
 * both. Set, UnSet and cleanup go to whichever executors exist, so that the two stay in step,
 * while a query is answered by just one of them, chosen by m_useG2ForQueries. Where the
 * generations differ in arguments or results there are separate calls, and using the one that does
 * not fit the chosen generation throws. An operation that finds no executor at all mostly throws
 * as well; removing ids from G2 is the exception.
 */
#include "database/tags/management/TagsManagement.h"

#include <spdlog/spdlog.h>

#include <stdexcept>

#include "database/tags/management/NullExecutor.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

// G1 starts out as the null executor, so calls have a target from the beginning. It takes the
// member m_logger, because the parameter has already been moved from; m_logger must therefore be
// declared before m_executorG1.
CTagsManagement::CTagsManagement(
    std::shared_ptr<Brix::Common::Database::ITagsMapper> g1Mapper,
    std::shared_ptr<Brix::Common::Database::IKeyValueAccessMapper> keyValueMapper,
    std::shared_ptr<spdlog::logger> logger)
    : m_g1Mapper(std::move(g1Mapper)),
      m_keyValueMapper(std::move(keyValueMapper)),
      m_logger(std::move(logger)),
      m_executorG1(std::make_shared<CNullExecutor>(m_logger))
{
}

CTagsManagement::~CTagsManagement() = default;

// Just stores the mapper; the current executor stays as it is.
void CTagsManagement::SetG1Mapper(std::shared_ptr<Brix::Common::Database::ITagsMapper> mapper)
{
    m_g1Mapper = std::move(mapper);
}

void CTagsManagement::SetG2Mappers(std::shared_ptr<Brix::Common::Database::ITagsG2DataMapper> mapper,
                                   std::shared_ptr<CHierarchyMap> hierarchy,
                                   std::shared_ptr<CStaffUserGroupHierarchy> staff)
{
    m_g2Mapper = std::move(mapper);
    m_hierarchy = std::move(hierarchy);
    m_staff = std::move(staff);
}

// G1 runs first, and an exception from it leaves G2 uncalled. A missing executor is skipped, and
// only the absence of both is an error.
template <class G1Call, class G2Call>
void CTagsManagement::RunBothG1AndG2(G1Call g1, G2Call g2)
{
    if (!m_executorG1 && !m_executorG2)
        throw std::runtime_error("CTagsManagement::RunBothG1AndG2: No executor set to perform action.");
    if (m_executorG1)
        g1(*m_executorG1);
    if (m_executorG2)
        g2(*m_executorG2);
}

// Returning false guarantees that m_executorG1 is set, and returning true that m_executorG2 is, so
// callers use the pointer without a check of their own.
bool CTagsManagement::QueriesOnG2() const
{
    if (UseG2ForQueryTagsData() && m_executorG2)
        return true;
    if (!m_executorG1)
        throw std::runtime_error("CTagsManagement::QueryG1OrG2: No executor set to perform action.");
    return false;
}

// Returns a borrowed pointer, or null when only G2 exists. Null tells the caller to do nothing;
// having neither executor throws.
IExecutor* CTagsManagement::G1Only() const
{
    if (m_executorG1)
        return m_executorG1.get();
    if (!m_executorG2)
        throw std::runtime_error("CTagsManagement::RunBothG1AndG2: No executor set to perform action.");
    return nullptr;
}

void CTagsManagement::CompactAsync()
{
    if (IExecutor* executor = G1Only())
        executor->CompactAsync();
}

void CTagsManagement::CleanupAsync()
{
    RunBothG1AndG2([](IExecutor& g1) { g1.DropEvictedBlocks(); },
                   [](TagsG2::TagsExecutorG1Iface& g2) { g2.CleanupAsyncG1(); });
}

// Takes names and reaches G1 alone; G2 is told about removed objects by id, through
// RemoveObjectIdsG2.
void CTagsManagement::RemoveObjects(const Names& objects)
{
    if (IExecutor* executor = G1Only())
        executor->RemoveAttributes(objects);
}

void CTagsManagement::RemoveObjectIdsG2(const TagsG2::IdsByType& ids)
{
    if (m_executorG2)
        m_executorG2->InternalRemoveIds(ids);
}

void CTagsManagement::Set(const std::string& tagName, const Names& objects)
{
    RunBothG1AndG2([&](IExecutor& g1) { g1.Set(tagName, objects); },
                   [&](TagsG2::TagsExecutorG1Iface& g2) { g2.Set(tagName, objects); });
}

void CTagsManagement::UnSet(const std::string& tagName, const Names& objects)
{
    RunBothG1AndG2([&](IExecutor& g1) { g1.UnSet(tagName, objects); },
                   [&](TagsG2::TagsExecutorG1Iface& g2) { g2.UnSet(tagName, objects); });
}

bool CTagsManagement::UseG2ForQueryTagsData() const
{
    // Choosing G2 without having it is reported as an error; queries do not fall back to G1
    // silently.
    if (m_useG2ForQueries && !m_executorG2)
        throw std::runtime_error("CTagsManagement::UseOrrinForQueryTagsData: executorG2 not set");
    return m_useG2ForQueries;
}

CTagsManagement::TagCounts CTagsManagement::GetUsageCounts(const Names& tagNames, const Names& objects)
{
    if (!QueriesOnG2())
        return m_executorG1->CountTagUsage(tagNames, objects);
    // The G2 counts are converted to the unsigned 64-bit type so that both generations return the
    // same result type.
    TagCounts counts;
    for (auto& [name, count] : m_executorG2->GetUsageCounts(tagNames, objects))
        counts.emplace_back(std::move(name), static_cast<std::uint64_t>(count));
    return counts;
}

CTagsManagement::Names CTagsManagement::GetTagNames()
{
    if (QueriesOnG2())
        return m_executorG2->GetTagNames();
    Names names;
    m_executorG1->GetTagNames(names);
    return names;
}

CTagsManagement::TagsOfObjects CTagsManagement::GetTagsOfObjects(const Names& objects, bool withTags)
{
    if (QueriesOnG2())
        return m_executorG2->GetTagsOfObjects(objects, withTags);
    return m_executorG1->GetTagsOfAttributes(objects, withTags);
}

CTagsManagement::Names CTagsManagement::Query(const ExpressionPtr& expression)
{
    // G1 returns object names here, while QueryG2 returns objects by type, so a caller must pick
    // the method that matches the setting.
    if (UseG2ForQueryTagsData() && m_executorG2)
        throw std::runtime_error(
            "CTagsManagement::Query: Can not perform if UseG2ForQueryTagsData() is set.");
    if (!m_executorG1)
        throw std::runtime_error("CTagsManagement::QueryG1OrG2: No executor set to perform action.");
    return m_executorG1->Query(expression);
}

CTagsManagement::TagsList CTagsManagement::GetListG2(const std::vector<int>& ids)
{
    if (UseG2ForQueryTagsData() && m_executorG2)
        return m_executorG2->GetTagsList(ids);
    // Reached when queries are not set to G2. The two errors tell a G1 set-up, where this call
    // does not apply, from one without a usable executor.
    if (m_executorG1)
        throw std::runtime_error(
            "CTagsManagement::GetListOrrin: Can not perform if UseG2ForQueryTagsData is NOT set.");
    throw std::runtime_error("CTagsManagement::QueryG1OrG2: No executor set to perform action.");
}

CTagsManagement::ObjectsByType CTagsManagement::QueryG2(const ExpressionPtr& expression)
{
    // The counterpart of Query: it works only while queries are set to G2.
    if (UseG2ForQueryTagsData() && m_executorG2)
        return m_executorG2->QueryTaggetObjectsByType(expression);
    if (m_executorG1)
        throw std::runtime_error(
            "CTagsManagement::QueryOrrin: Can not perform if UseG2ForQueryTagsData is NOT set.");
    throw std::runtime_error("CTagsManagement::QueryG1OrG2: No executor set to perform action.");
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
