#pragma once

#include "database/dialect/DatabaseType.h"
#include "database/tags/interfaces/ScopedTableChangeDAO.h"

class otl_connect;

namespace Brix::Database::Common::DAL::OdbcOtl::Server::TableChanges
{

/// The change log table `tbl_changes` on the caller's connection. The
/// connection must outlive the object; statement errors reach the caller.
class ScopedTableChangeDAO : public IScopedTableChangeDAO
{
public:
    ScopedTableChangeDAO(otl_connect* connection, const DatabaseType& type);

    std::shared_ptr<roaring::Roaring> Insert(std::int32_t logType, const std::vector<std::uint32_t>& ids,
                                             std::int64_t changeId) override;
    std::optional<TableChange> GetLatestChange() override;
    bool Exists(std::int64_t changeId) override;
    std::int64_t GetLatestChangeId() override;

private:
    bool IsMySql() const { return m_type == DatabaseType::MySQL; }

    otl_connect* m_connection;
    DatabaseType m_type;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::TableChanges
