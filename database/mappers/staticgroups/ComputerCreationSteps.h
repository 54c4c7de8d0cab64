#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "database/mappers/staticgroups/StaticGroupsManagementMapper.h"

// The steps that creating computers under a group shares with the import of
// groups and computers: the result of one computer, the stored computer with
// its audit entry, the move of an existing computer of the same name, and the
// whole creation of one computer whose group the user must be able to write.

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// The result for the computer: its uuid and guard, name and comment;
/// read-only unless asked otherwise.
std::shared_ptr<Brix::Common::Message::StaticGroups::CCreatedComputer> MakeCreatedComputer(
    std::int32_t requestIndex, std::int32_t result, const CComputer& computer, bool readOnly = true);

/// Opens the audit entry of the computer's creation in its group, with the
/// detail of `result` (COMPUTER_ADDED or COMPUTER_DUPLICATED).
void AuditComputerCreation(Brix::Common::Module::IAuditLog* audit,
                           const CStaticGroupsManagementMapper::FrameContext& frame,
                           const CComputer& computer, std::int32_t result);

/// The result of a computer just stored (COMPUTER_ADDED or
/// COMPUTER_DUPLICATED) and its audit entry of the computer's creation in
/// its group.
void ReportStoredComputer(Brix::Common::Module::IAuditLog* audit,
                          const CStaticGroupsManagementMapper::FrameContext& frame, const CComputer& computer,
                          std::int32_t result, std::int32_t requestIndex,
                          CStaticGroupsManagementMapper::CreatedComputers& created);

/// Opens the audit entry of the computer's move into `group`.
void AuditComputerMove(Brix::Common::Module::IAuditLog* audit,
                       const CStaticGroupsManagementMapper::FrameContext& frame, const CComputer& computer,
                       const boost::uuids::uuid& group);

/// Puts the stored computer into `group`, in the hierarchy and in the
/// database (no guard check); the record then holds its new guard. The
/// hierarchy checks the name unless `skipNameCheck`.
void MoveComputerInto(CStaticGroupsManagementMapper::FrameContext& frame, const std::string& user,
                      const std::shared_ptr<CComputer>& computer, const boost::uuids::uuid& group,
                      bool skipNameCheck = false);

/// How a creation of one computer numbers its results, moves clashing
/// computers and hands its results over: an import gives all results of a
/// computer its request index and makes them read-only, a synchronisation
/// numbers each result on, moves without the name check and leaves its
/// results writable.
struct ComputerCreationOptions
{
    std::function<std::int32_t()> nextIndex;
    bool skipNameCheckOnMove = false;
    bool readOnlyResults = true;
};

/// Creates the new computer record (name, comment, type and parent group
/// set; uuid and ids are reset) as a batch of an import does: the user must
/// write to its group (else CSecurityException ends the call); a stored
/// computer gives one result, a clash gives one result per existing computer
/// of that name with the hierarchy's code, and with MOVE each of those is
/// moved into the record's group once the user is found to write to it.
/// Each result takes its index from `options.nextIndex`.
void CreateComputerInGroup(Brix::Common::Module::IAuditLog* audit,
                           CStaticGroupsManagementMapper::FrameContext& frame, const std::string& user,
                           const std::shared_ptr<CComputer>& computer, std::int32_t collisionsHandling,
                           const ComputerCreationOptions& options,
                           CStaticGroupsManagementMapper::CreatedComputers& created);

/// As CreateComputerInGroup, every result with `requestIndex`.
void CreateImportedComputer(Brix::Common::Module::IAuditLog* audit,
                            CStaticGroupsManagementMapper::FrameContext& frame, const std::string& user,
                            const std::shared_ptr<CComputer>& computer, std::int32_t collisionsHandling,
                            std::int32_t requestIndex,
                            CStaticGroupsManagementMapper::CreatedComputers& created);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
