// The tags management mapper as a static-object change listener: the tags
// of removed objects go from both generations when the removing transaction
// commits, so a rolled-back removal keeps them.

#include <spdlog/spdlog.h>

#include <algorithm>
#include <exception>
#include <vector>

#include "database/dialect/SqlHelpers.h"
#include "database/mappers/DatabaseRecord.h"
#include "database/tags/management/TagsManagement.h"
#include "database/tags/management/TagsManagementMapper.h"
#include "database/transactions/TransactionWork.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

/// The objects one work removed, handed to the tags management after the
/// work's commit. The ids come from the records, so nothing is looked up in
/// the hierarchies, whose locks the removing transaction may hold.
class CRemovedObjects : public ITransactionCallback
{
public:
    CRemovedObjects(CTagsManagement& tagsManagement, std::shared_ptr<spdlog::logger> logger)
        : m_tagsManagement(tagsManagement), m_logger(std::move(logger))
    {
    }

    void Add(std::int32_t objectType, std::string uuid, std::int32_t id)
    {
        m_uuids.push_back(std::move(uuid));
        if (id >= 0)
            m_ids[static_cast<TagsG2::StaticObjectType>(objectType)].push_back(id);
    }

    void BeforeCommit(CTransactionWork&) override {}

    void AfterCommit() override
    {
        // The removal is committed whatever happens here; a tag store that
        // fails keeps the tags until its own cleanup drops them.
        try
        {
            m_tagsManagement.RemoveObjects(m_uuids);
        }
        catch (const std::exception& error)
        {
            m_logger->error("Tags::CTagsManagementMapper: Removing {} object(s) from G1 failed: {}",
                            m_uuids.size(), error.what());
        }
        try
        {
            for (auto& [type, ids] : m_ids)
                std::sort(ids.begin(), ids.end());
            m_tagsManagement.RemoveObjectIdsG2(m_ids);
        }
        catch (const std::exception& error)
        {
            m_logger->error("Tags::CTagsManagementMapper: Removing {} object(s) from G2 failed: {}",
                            m_uuids.size(), error.what());
        }
    }

    void AfterRollback() override {}

private:
    CTagsManagement& m_tagsManagement;
    std::shared_ptr<spdlog::logger> m_logger;
    std::vector<std::string> m_uuids;
    TagsG2::IdsByType m_ids;
};

}  // namespace

void CTagsManagementMapper::RegisterChange(CTransactionWork& work, std::int32_t objectType, std::int32_t,
                                           const std::string& objectUuid, const std::string&,
                                           std::int32_t operation, std::int64_t, std::int64_t,
                                           const CDatabaseRecord& record)
{
    if (operation != ChangeOperation::kRemoved && operation != ChangeOperation::kDeleted)
        return;
    auto removed = work.GetTransactionCallback<CRemovedObjects>(kRemovedObjectsCallback);
    if (!removed)
    {
        removed = std::make_shared<CRemovedObjects>(*m_tagsManagement, m_logger);
        work.AddTransactionCallback(removed, kRemovedObjectsCallback);
    }
    removed->Add(objectType, BinaryToUuid(objectUuid), record.id);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
