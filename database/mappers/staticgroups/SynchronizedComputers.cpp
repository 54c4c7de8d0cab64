// Mirroring a directory tree into a static group: the batches that change
// comments and create computers after the structure transaction.

#include <algorithm>
#include <boost/uuid/uuid_io.hpp>
#include <iterator>
#include <vector>

#include "DataDefinition/Computer/createcomputerresult_proto.pb.h"
#include "database/mappers/staticgroups/ComputerCreationSteps.h"
#include "database/mappers/staticgroups/GroupSynchronization.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{
namespace
{

using Mapper = CStaticGroupsManagementMapper;
namespace Computer = Brix::Common::DataDefinition::Computer;

// Upper bound of one write frame, and so of one commit and one exclusive modification of the
// hierarchy. Batches that have committed stay in place when a later one fails: an error in the
// third batch leaves the first 200 entries done.
constexpr std::size_t kComputersPerTransaction = 100;

/// One creation batch: creates its entries and appends their results, each
/// result with the next index of the whole synchronisation.
class CCreationBatch
{
public:
    // The option's lambda returns the current index and then advances it, so the first result of a
    // synchronisation gets 0. It holds a reference to the caller's counter, which lets the
    // numbering run on from one batch object to the next.
    CCreationBatch(const SynchronizationRequest& request, Mapper::FrameContext& frame,
                   Mapper::CreatedComputers& created, std::int32_t& index)
        : m_request(request),
          m_frame(frame),
          m_created(created),
          m_options{[&index] { return index++; }, true, false}
    {
    }

    void Create(const std::shared_ptr<CComputer>& record,
                const std::set<std::string, CCaseInsensitiveLess>& moved)
    {
        // With uuid keys the uuid alone decides whether a computer is new. Otherwise a name in
        // `moved` is passed over, compared without regard to case, and such an entry takes no
        // index.
        if (m_request.uuidKeyed)
            CreateKeptUuid(record);
        else if (moved.count(record->computer_name) == 0)
            CreateComputerInGroup(m_request.audit, m_frame, m_request.user, record,
                                  m_request.collisionsHandling, m_options, m_created);
    }

private:
    /// A computer that keeps the uuid the directory gives it, created only
    /// when the hierarchy does not hold that uuid yet.
    void CreateKeptUuid(const std::shared_ptr<CComputer>& record)
    {
        // The record is shared with the request's sets and may have been through a failed attempt,
        // so guard and id are set again on each call.
        record->guard = 0;
        record->id = -1;
        // Leaving before the audit call means that a computer already present adds no creation
        // record and needs no right on the parent group.
        if (m_frame.modifier.GetComputer(record->uuid))
            return;
        AuditComputerCreation(m_request.audit, m_frame, *record, Computer::COMPUTER_ADDED);
        // The right is checked on the parent group because the computer itself is not in the
        // hierarchy yet; SynchronizeComments can check the computer's own uuid.
        m_frame.modifier.AuthorizeUser(m_request.user, boost::uuids::to_string(record->parent_uuid), false,
                                       false, true);
        std::vector<std::string> sameName;
        m_frame.modifier.CreateComputer(m_frame.work, m_request.user, record, Computer::DUPLICATE, sameName);
    }

    const SynchronizationRequest& m_request;
    Mapper::FrameContext& m_frame;
    Mapper::CreatedComputers& m_created;
    const ComputerCreationOptions m_options;
};

}  // namespace

void SynchronizeComments(CStaticGroupsManagementMapper& mapper, const SynchronizationRequest& request,
                         const SynchronizationSets& sets)
{
    const auto& computers = sets.modifications;
    // With 250 modifications the frames cover positions 0-99, 100-199 and 200-249; with none, no
    // frame is opened.
    for (std::size_t start = 0; start < computers.size(); start += kComputersPerTransaction)
    {
        const std::size_t end = std::min(computers.size(), start + kComputersPerTransaction);
        mapper.RunWriteFrame(request.audit, "Static groups synchronization - computer modifications",
                             [&](Mapper::FrameContext& frame)
                             {
                                 // The body depends only on the fixed range from start to end, so
                                 // a repeated attempt goes over the same computers again.
                                 for (std::size_t position = start; position < end; ++position)
                                 {
                                     const auto& computer = computers[position];
                                     frame.modifier.AuthorizeUser(request.user,
                                                                  boost::uuids::to_string(computer->uuid),
                                                                  false, false, true);
                                     frame.modifier.ModifyComputer(computer, true);
                                     computer->Store(frame.work, request.user, -1);
                                 }
                             });
    }
}

void CreateSynchronizedComputers(CStaticGroupsManagementMapper& mapper, const SynchronizationRequest& request,
                                 const SynchronizationSets& sets,
                                 CStaticGroupsManagementMapper::CreatedComputers& created)
{
    std::int32_t index = 0;
    for (auto start = sets.creations.begin(); start != sets.creations.end();)
    {
        // Capping the step at the remaining distance keeps std::next from running past the end.
        // The explicit type is needed because the distance is signed and the constant is not.
        const auto end = std::next(start, std::min<std::ptrdiff_t>(std::distance(start, sets.creations.end()),
                                                                   kComputersPerTransaction));
        const std::size_t createdBefore = created.size();
        const std::int32_t indexBefore = index;
        mapper.RunWriteFrame(request.audit, "Static groups synchronization - creating computers",
                             [&](Mapper::FrameContext& frame)
                             {
                                 // A repeated attempt withdraws what the failed one reported.
                                 created.resize(createdBefore);
                                 // If a batch starting at index 100 fails after 40 results, the
                                 // counter stands at 140; without this reset the repeat would
                                 // number its results from 140 and leave a gap.
                                 index = indexBefore;
                                 CCreationBatch batch(request, frame, created, index);
                                 for (auto entry = start; entry != end; ++entry)
                                     batch.Create(entry->second, sets.movedNames);
                             });
        // Reached only when the frame has returned normally; an exception ends the loop with the
        // batch not counted as done.
        start = end;
    }
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
