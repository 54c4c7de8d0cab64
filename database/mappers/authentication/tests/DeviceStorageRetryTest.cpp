// Every operation of the device storage that opens a transaction repeats it
// after a deadlock: ten deadlocks in a row are survived, the eleventh ends the
// operation with the deadlock text. The deadlocks come from the pool's
// connections, as a deadlocked statement raises them, and once from a stored
// routine of the database itself.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "Services/Authentication/cloning_validation.pb.h"
#include "database/mappers/authentication/tests/DeviceStorageFixture.h"
#include "database/transactions/TransactionRetry.h"

namespace Brix::Testing::Devices
{
namespace
{

using Brix::Common::DataDefinition::Authentication::CloningTicketAnswer;
using Brix::Common::DataDefinition::Authentication::ComputerMasterSettings;
using Brix::Common::Services::Authentication::CloningValidation;
using Brix::Database::Common::DAL::OdbcOtl::kDeadlockRetriesExceeded;
using testing::ThrowsMessage;

ComputerMasterSettings Master()
{
    ComputerMasterSettings settings;
    settings.set_is_master(true);
    return settings;
}

// Adds one known device, hardware and ticket to the storage fixture. The operations reach them
// through the two members below, so one table of calls can serve many freshly prepared states.
class DeviceStorageRetryTest : public DeviceStorageTest
{
protected:
    /// An enrolled device on pc-1 with one open ticket.
    void Prepare()
    {
        // Each run starts from reset tables, because the operation that ran before may have
        // removed or rewritten the device, its hardware or the ticket.
        ResetTables();
        hardware = Enrol(kPc1, Machine("pc-1")).uuid().uuid();
        ticket = storage->AddCloningValidationQuestion(kPc1, hardware, "clone");
        // Zeroed last, so that the later checks count only the waits of the operation under test
        // and none from the preparation.
        waits = 0;
    }

    // Text uuid of the hardware that enrolling kPc1 yielded. Prepare assigns it anew, so a copy
    // taken earlier would name a row that has been reset.
    std::string hardware;
    std::string ticket;
};

// Runs each operation twice, each time on a freshly prepared state: once with the largest number
// of deadlocks it must absorb and once with one more. An operation added to the storage is covered
// only when it gets an entry in this table.
TEST_F(DeviceStorageRetryTest, EveryOperationSurvivesTenDeadlocksAndGivesUpAtTheEleventh)
{
    using Call = std::function<void()>;
    // Stands in for the callback that two of the operations take to report device lists. This test
    // checks only the retries and not what is reported.
    const auto ignore = [](const std::vector<std::string>&) {};
    // The table is built before the first Prepare, while hardware and ticket are still empty. The
    // lambdas therefore capture this and read both members when they are called; capturing the
    // strings by value would freeze the empty ones.
    const struct
    {
        const char* name;
        Call call;
    } operations[] = {
        {"EstablishFingerprint with a hint",
         [this]
         {
             std::string attached;
             storage->EstablishFingerprint(Machine("pc-1"), hardware, attached);
         }},
        {"EstablishFingerprint",
         [this]
         {
             std::string attached;
             storage->EstablishFingerprint(Machine("new"), attached);
         }},
        {"ResolveNonExistingHardware",
         [this] { storage->ResolveNonExistingHardware(Device(kPc1), Machine("pc-1"), true); }},
        {"RemoveHardware", [this] { storage->RemoveHardware(UuidText(404)); }},
        {"RemoveOrphanedHardwares", [this] { storage->RemoveOrphanedHardwares(); }},
        {"RemoveAllHardwares",
         [this]
         {
             // The device rows are deleted inside the call, since Prepare enrols kPc1 again before
             // each of the two runs. RemoveAllHardwares then finds no device row left.
             Execute("DELETE FROM tbl_authentication_device");
             storage->RemoveAllHardwares();
         }},
        {"FindHardware",
         [this]
         {
             Hardware found;
             storage->FindHardware(Machine("pc-1"), found);
         }},
        {"GetDeviceByUuid",
         [this]
         {
             DeviceEntity device;
             storage->GetDeviceByUuid({kPc1}, device);
         }},
        {"GetHardware",
         [this]
         {
             Hardware found;
             storage->GetHardware(hardware, found);
         }},
        {"GetHardwareByDevice",
         [this]
         {
             Hardware found;
             storage->GetHardwareByDevice(kPc1, found);
         }},
        {"AddDevice",
         [this]
         {
             DeviceEntity device;
             // Prepare has already enrolled kPc1, so a device that is still unknown has to be
             // added here.
             device.mutable_uuid()->set_uuid(kPc2);
             Hardware added;
             storage->AddDevice(device, added, Machine("pc-2"), "", Credential(kPc2));
         }},
        {"MarkDeviceAsMasterImage", [this] { storage->MarkDeviceAsMasterImage(kWriter, kPc1, Master()); }},
        {"UnmarkDeviceAsMasterImage", [this] { storage->UnmarkDeviceAsMasterImage(kWriter, kPc1); }},
        {"MarkDeviceAsHardwareMalformed", [this] { storage->MarkDeviceAsHardwareMalformed(kPc1); }},
        {"UnmarkDeviceAsHardwareMalformed", [this] { storage->UnmarkDeviceAsHardwareMalformed(kPc1); }},
        {"MarkDeviceHardwareAsUnreliable",
         [this, ignore] { storage->MarkDeviceHardwareAsUnreliable(kWriter, kPc1, ignore); }},
        {"ReattachFromUnreliableHardware",
         [this] { storage->ReattachFromUnreliableHardware(hardware, Machine("own"), kPc1, ticket); }},
        {"ReattachFromMalformedHardware", [this] { storage->ReattachFromMalformedHardware(kPc1, hardware); }},
        {"ReattachToMalformedHardware",
         [this] { storage->ReattachToMalformedHardware(kPc1, hardware, ticket); }},
        {"ReattachToNewHardware", [this] { storage->ReattachToNewHardware(Machine("new"), kPc1, ticket); }},
        {"MapDeviceToHardware", [this] { storage->MapDeviceToHardware(kPc1, hardware, std::nullopt); }},
        {"RemoveDevice", [this] { storage->RemoveDevice(kPc1); }},
        {"GetDevice",
         [this]
         {
             DeviceEntity device;
             storage->GetDevice(kPc1, device);
         }},
        {"GetDeviceUuids",
         [this]
         {
             std::vector<std::string> uuids;
             storage->GetDeviceUuids(uuids);
         }},
        {"GetDevicesByHardware",
         [this]
         {
             std::vector<DeviceEntity> devices;
             storage->GetDevicesByHardware(hardware, devices);
         }},
        {"FindDeviceByFQDN",
         [this]
         {
             DeviceEntity device;
             storage->FindDeviceByFQDN("pc-1", kOffice, device);
         }},
        {"GetNewestDeviceByHardware",
         [this]
         {
             DeviceEntity device;
             storage->GetNewestDeviceByHardware(hardware, kOffice, device);
         }},
        {"AddCloningValidationQuestion",
         [this] { storage->AddCloningValidationQuestion(kPc1, hardware, "another"); }},
        {"ResolveCloningValidationAnswer",
         [this, ignore]
         {
             storage->ResolveCloningValidationAnswer(
                 kWriter, ticket, CloningTicketAnswer::NO_CLONING_REMAP_HW, Master(), ignore);
         }},
        {"InsertValidation",
         [this]
         {
             CloningValidation inserted;
             inserted.mutable_device_uuid()->set_uuid(kPc1);
             inserted.mutable_hardware_uuid()->set_uuid(hardware);
             storage->InsertValidation(inserted);
         }},
        {"UpdateValidation",
         [this]
         {
             CloningValidation changed;
             changed.mutable_uuid()->set_uuid(ticket);
             changed.mutable_device_uuid()->set_uuid(kPc1);
             changed.mutable_hardware_uuid()->set_uuid(hardware);
             changed.set_target_device_name("renamed");
             storage->UpdateValidation(changed);
         }},
        {"RemoveValidation", [this] { storage->RemoveValidation(ticket); }},
        {"GetValidation",
         [this]
         {
             CloningValidation found;
             storage->GetValidation(ticket, found);
         }},
        {"GetAllUnansweredCloningTickets", [this] { storage->GetAllUnansweredCloningTickets(0, 0); }},
        {"GetAllCloningTickets", [this] { storage->GetAllCloningTickets(0, 0); }},
    };
    for (const auto& operation : operations)
    {
        SCOPED_TRACE(operation.name);
        // Fills the two members that the call below reads, and must precede the injection so that
        // the preparation itself meets no deadlock.
        Prepare();
        const auto& call = operation.call;
        InjectDeadlocks(10);
        EXPECT_NO_THROW(call());
        // Ten failed attempts with one wait after each, then an eleventh attempt that succeeds: 11
        // attempts, 10 waits.
        EXPECT_EQ(waits, 10);

        // The successful call has changed the tables for many of the operations and has left waits
        // at 10, so both are set back before the second run.
        Prepare();
        InjectDeadlocks(11);
        // The matcher invokes the call itself and compares the whole message. A different
        // exception text, for example from a missing row, fails here too.
        EXPECT_THAT(call, ThrowsMessage<std::runtime_error>(kDeadlockRetriesExceeded));
        // Still 10 and not 11: the last deadlock is thrown on at once, without another wait.
        EXPECT_EQ(waits, 10);
        // Drops whatever is still pending, because the next pass begins with Prepare, which works
        // on the same storage.
        InjectDeadlocks(0);
    }
}

TEST_F(DeviceStorageRetryTest, ADeadlockOfTheDatabaseIsRetriedToo)
{
    Prepare();
    // The body is kept so that the routine can be created again at the end. The cast limits it to
    // 4000 characters, so the body must fit into that to be restored whole.
    const std::string original = Rows(
        "SELECT CAST(ROUTINE_DEFINITION AS CHAR(4000)) FROM information_schema.ROUTINES WHERE ROUTINE_SCHEMA "
        "= DATABASE() AND "
        "ROUTINE_NAME = 'usp_authentication_hardware_load'");
    // Stops before the DROP. Going on with an empty text would remove the routine with nothing to
    // put back.
    ASSERT_FALSE(original.empty());
    Execute("DROP PROCEDURE usp_authentication_hardware_load");
    // Error 1213 with SQLSTATE 40001 is what the server itself reports for a deadlock. The
    // parameters equal those of the real routine, so the storage's call reaches the SIGNAL, and
    // since it is raised on every call, no retry can succeed.
    Execute(
        "CREATE PROCEDURE usp_authentication_hardware_load(IN _hardware_uuid BINARY(16), IN _load_type INT) "
        "BEGIN SIGNAL SQLSTATE '40001' SET MYSQL_ERRNO = 1213, MESSAGE_TEXT = 'Deadlock found'; END");
    Hardware found;
    // EXPECT and not ASSERT, so that a mismatch does not leave the test before the routine is
    // restored below.
    EXPECT_THAT([&] { storage->GetHardware(hardware, found); },
                ThrowsMessage<std::runtime_error>(kDeadlockRetriesExceeded));
    EXPECT_EQ(waits, 10);
    Execute("DROP PROCEDURE usp_authentication_hardware_load");
    // ROUTINE_DEFINITION holds only the body, so the parameter list and the characteristics are
    // spelled out here. They have to follow any change to the routine's real definition.
    Execute(
        "CREATE PROCEDURE usp_authentication_hardware_load(IN _hardware_uuid BINARY(16), IN _load_type INT) "
        "READS SQL DATA SQL SECURITY INVOKER " +
        original);
    // Loading the hardware from Prepare shows that the restored routine works again.
    EXPECT_TRUE(storage->GetHardware(hardware, found));
}

}  // namespace
}  // namespace Brix::Testing::Devices
