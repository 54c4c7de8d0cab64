#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "database/tags/TableChangesStatus.h"
#include "database/tags/interfaces/ScopedTableChangeDAO.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::TableChanges
{

/// One change of the change log, in flight from its construction (writer
/// mutex taken, next id reserved) through Add (row inserted in the caller's
/// transaction) to Publish after the caller's commit. Leaving the scope
/// unpublished records the change only when its row is in the table.
class ScopedTableChange
{
public:
    /// Takes the writer mutex and reserves the newest stored id + 1; repairs
    /// the memory when the database holds exactly one change more.
    ScopedTableChange(TableChangesStatus* status, IScopedTableChangeDAO* dao);
    ~ScopedTableChange();
    ScopedTableChange(const ScopedTableChange&) = delete;
    ScopedTableChange& operator=(const ScopedTableChange&) = delete;

    void Add(std::int32_t logType, const std::vector<std::uint32_t>& ids);
    void Publish();

    std::int64_t GetChangeId() const { return m_changeId; }

private:
    void Reserve();

    TableChangesStatus* m_status;
    std::unique_lock<std::mutex> m_writerLock;
    bool m_published = false;
    std::int64_t m_changeId = 0;
    std::shared_ptr<roaring::Roaring> m_objects;
    std::int32_t m_logType = 0;
    IScopedTableChangeDAO* m_dao;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::TableChanges
