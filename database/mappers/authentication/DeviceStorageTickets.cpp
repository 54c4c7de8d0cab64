// The device storage's cloning validation tickets: opening and rewriting
// them, and a console user's answer.
#include <spdlog/spdlog.h>

#include <stdexcept>

#include "DataDefinition/Common/uuid_protobuf.pb.h"
#include "database/mappers/authentication/CurrentUtcTime.h"
#include "database/mappers/authentication/DeviceStorage.h"
#include "database/security/CloningValidationMapper.h"
#include "database/security/DeviceMapper.h"
#include "database/security/HardwareMapper.h"
#include "database/transactions/Transaction.h"
#include "kernel/module/SecurityException.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
{

using Brix::Common::DataDefinition::Authentication::CloningTicketAnswer;
using Brix::Common::DataDefinition::Authentication::HardwareCollisionHandling;

namespace
{

// Builds the exception and leaves throwing to the caller. A ticket in process, a ticket not found
// and an answer that can no longer be changed all give this same message.
Brix::Common::Security::CSecurityException InsufficientRights(const std::string& ticketUuid)
{
    return Brix::Common::Security::CSecurityException(
        "CDeviceStorage::ResolveCloningValidationAnswer: Insufficient rights to modify cloning ticket "
        "with uuid=[" +
        ticketUuid + "].");
}

}  // namespace

// Opens a ticket for an existing device and returns its uuid. An unknown device ends the call with
// an exception before anything is inserted.
std::string CDeviceStorage::AddCloningValidationQuestion(const std::string& deviceUuid,
                                                         const std::string& hardwareUuid,
                                                         const std::string& targetDeviceName)
{
    std::string ticketUuid;
    Framed("CDeviceStorage::AddCloningValidationQuestion",
           [&](CTransaction& transaction)
           {
               otl_connect& connection = transaction.GetConnection();
               DeviceEntity device;
               if (!m_deviceMapper->GetDevice(deviceUuid, device, connection, RecordLoadType::Shared))
                   throw std::runtime_error(
                       "CDeviceStorage::AddCloningValidationQuestion: Device with uuid=" + deviceUuid +
                       " does not exist.");
               CloningValidation ticket;
               // Calling the mutable accessor makes the uuid field present though still empty. The
               // ticket's actual uuid is the one that InsertValidation returns.
               ticket.mutable_uuid();
               // The clock is read once and the value copied, so both times are exactly equal on a
               // ticket that has not been changed since.
               SetToCurrentUtcTime(*ticket.mutable_created_at());
               *ticket.mutable_updated_at() = ticket.created_at();
               ticket.mutable_device_uuid()->set_uuid(deviceUuid);
               ticket.mutable_hardware_uuid()->set_uuid(hardwareUuid);
               ticket.set_target_device_name(targetDeviceName);
               ticketUuid = m_cloningValidationMapper->InsertValidation(ticket, connection);
               transaction.Commit();
           });
    return ticketUuid;
}

void CDeviceStorage::UpdateValidation(const CloningValidation& ticket)
{
    // The caller's ticket is const, so the new update time goes into a copy, and the caller's
    // object keeps its old time. The stamp is taken before the transaction starts.
    CloningValidation updated = ticket;
    SetToCurrentUtcTime(*updated.mutable_updated_at());
    Framed("CDeviceStorage::UpdateValidation",
           [&](CTransaction& transaction)
           {
               m_cloningValidationMapper->UpdateValidation(updated, transaction.GetConnection());
               transaction.Commit();
           });
}

// Changes the caller's ticket in place and writes it on the given connection, leaving the commit
// to the caller.
void CDeviceStorage::RecordAnswer(CloningValidation& ticket, CloningTicketAnswer answer,
                                  otl_connect& connection)
{
    // The update time tells when the answer was given, as for the answers
    // that make a master image.
    ticket.set_answer(answer);
    SetToCurrentUtcTime(*ticket.mutable_updated_at());
    m_cloningValidationMapper->UpdateValidation(ticket, connection);
}

// Loads the ticket, authorizes the user for its device, undoes what an earlier answer left behind
// where needed, then applies the new answer. All of this is one transaction, so an exception at
// any step keeps the earlier steps from being committed. The callback is told about changed
// devices only after a commit.
void CDeviceStorage::ResolveCloningValidationAnswer(const std::string& userUuid,
                                                    const std::string& ticketUuid, CloningTicketAnswer answer,
                                                    const ComputerMasterSettings& settings,
                                                    const DeviceListCallback& changedDevices)
{
    bool inProcess = false;
    {
        // The lock covers only the comparison and is released before the database work, so other
        // users of the mutex do not wait for the transaction.
        std::lock_guard lock(m_mutex);
        inProcess = ticketUuid == m_cloningTicketInProcess;
    }
    bool committed = false;
    std::vector<std::string> changed;
    Framed(
        "CDeviceStorage::ResolveCloningValidationAnswer",
        [&](CTransaction& transaction)
        {
            otl_connect& connection = transaction.GetConnection();
            // Both variables live outside the lambda. Resetting them here keeps the results of an
            // aborted run from leaking into a repeated one.
            committed = false;
            changed.clear();
            if (inProcess)
                throw InsufficientRights(ticketUuid);
            CloningValidation ticket;
            // The record is loaded as exclusive because its present answer decides what is
            // allowed, and it is rewritten further down.
            if (!m_cloningValidationMapper->GetValidation(ticketUuid, ticket, connection,
                                                          RecordLoadType::Exclusive))
                throw InsufficientRights(ticketUuid);
            const std::string deviceUuid = ticket.device_uuid().uuid();
            // The right is checked on the device, whose uuid is known only from the ticket, so the
            // ticket has to be loaded first. Nothing has been changed up to this point.
            AuthorizeReadWrite(userUuid, deviceUuid);
            if (ticket.has_answer())
            {
                // Repeating the same answer changes nothing. The return skips the commit, so
                // committed stays false and the callback is not called.
                if (ticket.answer() == answer)
                {
                    m_logger->debug(
                        "CDeviceStorage::ResolveCloningValidationAnswer: "
                        "Cloning ticket with uuid = {} already answered with the same choice.",
                        ticketUuid);
                    return;
                }
                // Made unreliable, the hardware cannot be trusted again by another answer.
                if (ticket.answer() == CloningTicketAnswer::NO_CLONING_SET_HW_UNRELIABLE)
                    throw InsufficientRights(ticketUuid);
                DeviceEntity device = LoadDeviceForChange(
                    deviceUuid, "CDeviceStorage::ResolveCloningValidationAnswer : device does not exist.",
                    connection);
                LoadHardwareForChange(
                    device.hw_uuid().uuid(),
                    "CDeviceStorage::ResolveCloningValidationAnswer: hardware does not exist.", connection);
                // These two answers write only the ticket in the switch below, so a master mark
                // set by an earlier answer must be taken back here. A change from IS_MASTER to
                // NO_CLONING_REMAP_HW is such a case. The other answers handle the device's state
                // themselves.
                const bool recordsOnly = answer == CloningTicketAnswer::CLONING_PERFORMED_CREATE_COMPUTER ||
                                         answer == CloningTicketAnswer::NO_CLONING_REMAP_HW;
                if (recordsOnly && device.is_master())
                {
                    // The master mark is held both on the device and in its master settings, and
                    // the two are changed together to stay in agreement.
                    device.set_is_master(false);
                    device.mutable_master_settings()->set_is_master(false);
                    SaveDevice(device, connection);
                }
            }
            switch (answer)
            {
                case CloningTicketAnswer::CLONING_PERFORMED_CREATE_COMPUTER:
                case CloningTicketAnswer::NO_CLONING_REMAP_HW:
                    RecordAnswer(ticket, answer, connection);
                    break;
                case CloningTicketAnswer::NO_CLONING_SET_HW_UNRELIABLE:
                    // This is the only answer that passes on the list of changed devices; after
                    // the others the callback receives an empty list.
                    MarkDeviceHardwareAsUnreliable(userUuid, deviceUuid, changed, connection);
                    RecordAnswer(ticket, answer, connection);
                    break;
                case CloningTicketAnswer::SET_MASTER_WITH_HW_COLLISION_CREATE_NEW:
                case CloningTicketAnswer::SET_MASTER_WITH_HW_COLLISION_RECOVER:
                {
                    // Marking the master image answers every ticket of the device, this one included.
                    ComputerMasterSettings master;
                    // These two answers carry their own settings, differing only in the collision
                    // handling, and the caller's settings are ignored. IS_MASTER below uses the
                    // caller's settings instead.
                    master.set_is_master(true);
                    master.set_hardware_collision_handling(
                        answer == CloningTicketAnswer::SET_MASTER_WITH_HW_COLLISION_CREATE_NEW
                            ? HardwareCollisionHandling::NEW_COMPUTER
                            : HardwareCollisionHandling::RECOVER_COMPUTER);
                    MarkDeviceAsMasterImage(deviceUuid, master, connection);
                    break;
                }
                case CloningTicketAnswer::IS_MASTER:
                    MarkDeviceAsMasterImage(deviceUuid, settings, connection);
                    break;
            }
            transaction.Commit();
            // Set only once Commit has returned, so a failing commit does not count as done.
            committed = true;
        });
    // The callback runs outside the transaction, when the changes it reports are already
    // committed.
    if (committed)
        changedDevices(changed);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
