// Mirroring a directory tree into a static group: the batches that change
// comments and create computers after the structure transaction.

#include <algorithm>
#include <boost/uuid/uuid_io.hpp>
#include <iterator>

#include "DataDefinition/Computer/createcomputerresult_proto.pb.h"
#include "database/mappers/staticgroups/GroupSynchronization.h"
#include "messages/catalogue/StaticGroups.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{
namespace
{

using Mapper = CStaticGroupsManagementMapper;
namespace Computer = Brix::Common::DataDefinition::Computer;

constexpr std::size_t kComputersPerTransaction = 100;
constexpr std::int64_t kComputerMovedDetail = 0x100000409;
constexpr std::int64_t kComputerStoredDetail = 0x100000405;
constexpr std::int64_t kComputerDuplicatedDetail = 0x100000406;

/// One creation batch: creates its entries and appends their results.
class CCreationBatch
{
public:
    CCreationBatch(const SynchronizationRequest& request, Mapper::FrameContext& frame,
                   Mapper::CreatedComputers& created, std::int32_t& index)
        : m_request(request),
          m_work(frame.work),
          m_modifier(frame.modifier),
          m_created(created),
          m_index(index)
    {
    }

    void Create(const std::shared_ptr<CComputer>& record,
                const std::set<std::string, CCaseInsensitiveLess>& moved)
    {
        if (m_request.uuidKeyed)
            CreateKeptUuid(record);
        else if (moved.count(record->computer_name) == 0)
            CreateNamed(record);
    }

private:
    void Authorize(const boost::uuids::uuid& object) const
    {
        m_modifier.AuthorizeUser(m_request.user, boost::uuids::to_string(object), false, false, true);
    }

    void OpenComputerRecord(const CComputer& computer, std::uint64_t action, std::int64_t message,
                            std::initializer_list<std::string_view> arguments) const
    {
        Mapper::OpenAuditRecord(m_request.audit, Mapper::kComputerDomain,
                                boost::uuids::to_string(computer.uuid), action,
                                Mapper::AuditDetail(message, arguments));
    }

    /// A computer that keeps the uuid the directory gives it, created only
    /// when the hierarchy does not hold that uuid yet.
    void CreateKeptUuid(const std::shared_ptr<CComputer>& record)
    {
        record->guard = 0;
        record->id = -1;
        if (m_modifier.GetComputer(record->uuid))
            return;
        OpenComputerRecord(*record, Mapper::kCreateAction, kComputerStoredDetail,
                           {record->computer_name, m_modifier.GetGroupPath(record->parent_uuid)});
        Authorize(record->parent_uuid);
        std::vector<std::string> sameName;
        m_modifier.CreateComputer(m_work, m_request.user, record, Computer::DUPLICATE, sameName);
    }

    void CreateNamed(const std::shared_ptr<CComputer>& record)
    {
        record->uuid = boost::uuids::uuid{};
        record->guard = -1;
        record->id = -1;
        Authorize(record->parent_uuid);
        std::vector<std::string> sameName;
        const std::int32_t result =
            m_modifier.CreateComputer(m_work, m_request.user, record, m_request.collisionsHandling, sameName);
        if (result == Computer::COMPUTER_ADDED || result == Computer::COMPUTER_DUPLICATED)
        {
            OpenComputerRecord(
                *record, Mapper::kCreateAction,
                result == Computer::COMPUTER_DUPLICATED ? kComputerDuplicatedDetail : kComputerStoredDetail,
                {record->computer_name, m_modifier.GetGroupPath(record->parent_uuid)});
            Report(*record, result);
            return;
        }
        for (const auto& uuid : sameName)
        {
            const auto existing = m_modifier.GetComputer(uuid);
            if (!existing)
                continue;
            if (result == Computer::COMPUTER_MOVED)
                MoveInto(existing, record->parent_uuid);
            Report(*existing, result);
        }
    }

    void MoveInto(const std::shared_ptr<CComputer>& computer, const boost::uuids::uuid& group)
    {
        OpenComputerRecord(*computer, Mapper::kMoveAction, kComputerMovedDetail,
                           {computer->computer_name, m_modifier.GetGroupPath(computer->parent_uuid),
                            m_modifier.GetGroupPath(group)});
        Authorize(computer->uuid);
        computer->parent_uuid = group;
        m_modifier.ModifyComputer(computer, true);
        computer->Store(m_work, m_request.user, -1);
    }

    void Report(const CComputer& computer, std::int32_t result)
    {
        auto entry = std::make_shared<Brix::Common::Message::StaticGroups::CCreatedComputer>();
        entry->SetRequestIndex(m_index++);
        entry->SetResult(static_cast<Computer::CreateComputerResult>(result));
        Mapper::StaticObjectIdentification identification;
        computer.WriteUuidTo(identification);
        entry->SetStaticObjectIdentification(identification);
        Mapper::StaticObjectData data;
        data.set_name(computer.computer_name);
        data.set_description(computer.computer_comment);
        entry->SetStaticObjectData(data);
        m_created.push_back(std::move(entry));
    }

    const SynchronizationRequest& m_request;
    CTransactionWork& m_work;
    Mapper::AccessModifier& m_modifier;
    Mapper::CreatedComputers& m_created;
    std::int32_t& m_index;
};

}  // namespace

void SynchronizeComments(CStaticGroupsManagementMapper& mapper, const SynchronizationRequest& request,
                         const SynchronizationSets& sets)
{
    const auto& computers = sets.modifications;
    for (std::size_t start = 0; start < computers.size(); start += kComputersPerTransaction)
    {
        const std::size_t end = std::min(computers.size(), start + kComputersPerTransaction);
        mapper.RunWriteFrame(request.audit, "Static groups synchronization - computer modifications",
                             [&](Mapper::FrameContext& frame)
                             {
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
        const auto end = std::next(start, std::min<std::ptrdiff_t>(std::distance(start, sets.creations.end()),
                                                                   kComputersPerTransaction));
        const std::size_t createdBefore = created.size();
        const std::int32_t indexBefore = index;
        mapper.RunWriteFrame(request.audit, "Static groups synchronization - creating computers",
                             [&](Mapper::FrameContext& frame)
                             {
                                 // A repeated attempt withdraws what the failed one reported.
                                 created.resize(createdBefore);
                                 index = indexBefore;
                                 CCreationBatch batch(request, frame, created, index);
                                 for (auto entry = start; entry != end; ++entry)
                                     batch.Create(entry->second, sets.movedNames);
                             });
        start = end;
    }
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
