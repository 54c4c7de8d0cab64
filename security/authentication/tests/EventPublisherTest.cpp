/*
 * Checks which bus messages a CEventPublisher posts for enrolments, recovered identities, cloning
 * tickets and newly detected computers, and what it does when no module takes them. A test starts
 * a recorder for one message type, calls the publisher, then fetches the recorded messages by
 * their position and compares their fields. The recorder has to run before the first publishing
 * call, because a message without a subscriber is dropped; two tests leave it out on purpose and
 * read the trace log instead. A fake device directory supplies the computer names and keeps the
 * look-ups, so a test can also tell how a name was fetched.
 */
#include "security/authentication/EventPublisher.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "Services/Authentication/fingerprint.pb.h"
#include "database/logs/LogTypeColumns.h"
#include "kernel/testing/LogCapture.h"
#include "kernel/testing/ModuleStop.h"
#include "kernel/testing/TestInstallConfiguration.h"
#include "kernel/testing/TestModule.h"
#include "kernel/testing/TestResources.h"
#include "kernel/testing/WaitUntil.h"
#include "messages/catalogue/StaticGroups.h"
#include "messages/logs/EventLogReceived.h"
#include "network/agentserver/testing/ResponderModule.h"
#include "security/authentication/AuthenticationModuleBridge.h"

namespace Brix::Testing
{
namespace
{

using Brix::Authentication::Server::CEventPublisher;
using Brix::Common::Message::Logs::CEventLogReceived;
using Brix::Common::Message::StaticGroups::CNewComputerDetected;
using testing::ElementsAre;
namespace Columns = Brix::Common::Logs::LogTypeColumns;

constexpr const char* kDevice = "3f2e1d0c-9b8a-4c7d-8e6f-5a4b3c2d1e0f";
// SetUp gives a name to kDevice alone. This is a well-formed UUID that the directory does not
// know, so the pair covers the named and the unnamed case.
constexpr const char* kTarget = "9a8b7c6d-5e4f-4a3b-8c2d-1e0f9a8b7c6d";
constexpr const char* kHardware = "0b7f5c2e-1d3a-4e8b-9c6f-2a1d0e9b8c7a";
constexpr const char* kTicket = "7c1e9a0d-5b2f-4c3e-8d4a-6f0b1e2c3d4e";

// Names of the devices the groups know; records the look-ups.
class CNamedDevices : public Brix::Authentication::Server::IDeviceInfoProvider
{
public:
    explicit CNamedDevices(std::map<std::string, std::string> known) : m_known(std::move(known)) {}

    // The result is taken from the name and not from the search, so a device known under an empty
    // name is answered like an unknown one: empty text and false. An old value in `name` is
    // overwritten in both cases.
    bool GetDeviceName(const std::string& deviceUuid, std::string& name) override
    {
        // The lock covers the record of the look-up as well as the search. The tests read the two
        // public vectors without it, after the publishing calls have returned and the records have
        // arrived.
        std::lock_guard lock(m_mutex);
        singleLookups.push_back(deviceUuid);
        const auto found = m_known.find(deviceUuid);
        name = found == m_known.end() ? std::string() : found->second;
        return !name.empty();
    }
    // Unknown devices are left out of `names` and the call still returns true, so the caller has
    // to take a missing key as "no name". Asked for kDevice and kTarget, it adds the single entry
    // kDevice with "pc-1".
    bool GetDeviceNames(const std::vector<std::string>& deviceUuids,
                        std::map<std::string, std::string>& names) override
    {
        std::lock_guard lock(m_mutex);
        // The whole list is kept as one entry, with its order and duplicates, which lets a test
        // tell one call for two devices from two calls.
        listLookups.push_back(deviceUuids);
        for (const auto& uuid : deviceUuids)
        {
            const auto found = m_known.find(uuid);
            if (found != m_known.end())
                names[uuid] = found->second;
        }
        return true;
    }

    std::vector<std::string> singleLookups;
    std::vector<std::vector<std::string>> listLookups;

private:
    std::mutex m_mutex;
    std::map<std::string, std::string> m_known;
};

// The publisher sends as a module of a kernel with the real bus; a recorder
// takes the event-log records and, where a test wants it, the new computers.
class EventPublisherTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The sender has to exist before Bridge() takes its raw pointer for the publisher. No
        // recorder is started here, so a test that does not call Record() runs without a
        // subscriber of its own.
        sender = std::make_shared<CTestModule>("AuthenticationModule");
        sender->Initialize(resources.collection);
        sender->Start();
        devices = std::make_shared<CNamedDevices>(std::map<std::string, std::string>{{kDevice, "pc-1"}});
        publisher = std::make_shared<CEventPublisher>(kInstanceId, Bridge(), devices);
    }
    void TearDown() override
    {
        // In the tests that never call Record() this pointer is still null, so StopAndRelease has
        // to accept that.
        StopAndRelease(recorder);
        StopAndRelease(sender);
    }

    // Call this at most once in a test and before publishing: a second call would replace the
    // recorder without stopping the first one.
    void Record(std::vector<Brix::Common::Kernel::MessageType> types)
    {
        recorder = std::make_shared<CResponderModule>(std::move(types));
        // The handler is set before Start(), so no message can reach the recorder without it. It
        // returns null because the recorder collects messages and has no reply to give.
        recorder->answer = [](const auto&) { return nullptr; };
        recorder->Initialize(resources.collection);
        recorder->Start();
    }

    // The `number`th message the recorder got (from 1), once it is there.
    template <class Message>
    std::shared_ptr<const Message> Received(std::size_t number = 1)
    {
        // A failed wait is reported but does not end the function, which is why the size is
        // checked again under the lock before the element is read. `number` must be at least 1:
        // number 1 reads received[0], while 0 would pass both checks and index before the first
        // element.
        EXPECT_TRUE(WaitUntil([&] { return recorder->ReceivedCount() >= number; }));
        std::lock_guard lock(recorder->mutex);
        if (recorder->received.size() < number)
            return nullptr;
        // A message of another type also comes back as null. The expectations here do not stop the
        // calling test, so it needs its own ASSERT_NE before it uses the pointer.
        auto message = std::dynamic_pointer_cast<const Message>(recorder->received[number - 1]);
        EXPECT_NE(message, nullptr);
        return message;
    }

    // The record's symbols in the order they were written.
    static std::vector<std::int32_t> SymbolOrder(const CEventLogReceived& event)
    {
        // The order is compared as a whole list, so a missing, additional or swapped symbol fails
        // the test even when the single values are right.
        std::vector<std::int32_t> order;
        const auto& symbols = *event.GetSymbolContainer();
        for (std::size_t i = 0; i < symbols.GetSize(); ++i)
            order.push_back(symbols.GetSymbolTypeAt(i));
        return order;
    }

    // The symbol ids are passed in because they come from the namespace of the event type under
    // test. The record must arrive closed for changes, both the message and its container. The
    // publisher is given no clock, so the time is only checked to be filled in with a year after
    // 2000.
    static void ExpectCommonSymbols(const CEventLogReceived& event, std::int32_t source,
                                    std::int32_t severity, std::int32_t occurred)
    {
        const auto& symbols = *event.GetSymbolContainer();
        EXPECT_TRUE(event.IsReadOnly());
        EXPECT_TRUE(symbols.IsLocked());
        EXPECT_EQ(symbols.GetUuid(source).uuid(), kInstanceId);
        EXPECT_EQ(symbols.GetInt64(severity), 1);
        EXPECT_GT(symbols.GetTime(occurred).year(), 2000);
    }

    // The bridge gets a raw pointer and does not keep the sender alive; the fixture's own shared
    // pointer has to do that for as long as the publisher is used.
    std::shared_ptr<Brix::Authentication::Common::IAuthenticationModule> Bridge()
    {
        return std::make_shared<Brix::Authentication::Common::CAuthenticationModuleBridge>(
            sender.get(), nullptr, std::make_shared<CTestInstallConfiguration>(), nullptr);
    }

    // Members are destroyed in reverse order, so the publisher goes before the devices and the
    // resources go last, after everything that was initialized with their collection.
    TestResources resources;
    std::shared_ptr<CTestModule> sender;
    std::shared_ptr<CResponderModule> recorder;
    std::shared_ptr<CNamedDevices> devices;
    std::shared_ptr<CEventPublisher> publisher;
};

TEST_F(EventPublisherTest, NewComputerEnrolledRecordsDeviceHardwareAndReliability)
{
    namespace Event = Columns::NEWCOMPUTERENROLLED_EVENT;
    Record({CEventLogReceived::GetClassType()});
    publisher->PublishNewComputerEnrolled(kDevice, kHardware, true);
    // The second call changes the device to one without a name and the reliability to false, so a
    // fixed value for either field would be noticed.
    publisher->PublishNewComputerEnrolled(kTarget, kHardware, false);

    // The records are told apart by position alone: 1 belongs to kDevice and 2 to kTarget. The
    // test therefore relies on messages arriving in the order they were published.
    const auto known = Received<CEventLogReceived>(1);
    ASSERT_NE(known, nullptr);
    EXPECT_EQ(known->GetSymbolType(), Event::LogType);
    EXPECT_THAT(SymbolOrder(*known),
                ElementsAre(Event::SourceUuid, Event::Occurred, Event::Severity, Event::ComputerUuid,
                            Event::ComputerName, Event::HardwareUuid, Event::IsHardwareReliable));
    ExpectCommonSymbols(*known, Event::SourceUuid, Event::Severity, Event::Occurred);
    const auto& symbols = *known->GetSymbolContainer();
    EXPECT_EQ(symbols.GetUuid(Event::ComputerUuid).uuid(), kDevice);
    EXPECT_EQ(symbols.GetString(Event::ComputerName), "pc-1");
    EXPECT_EQ(symbols.GetUuid(Event::HardwareUuid).uuid(), kHardware);
    EXPECT_TRUE(symbols.GetBool(Event::IsHardwareReliable));

    // A device the groups do not hold yet is recorded without a name.
    const auto unknown = Received<CEventLogReceived>(2);
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(unknown->GetSymbolContainer()->GetString(Event::ComputerName), "");
    EXPECT_FALSE(unknown->GetSymbolContainer()->GetBool(Event::IsHardwareReliable));
    // Each enrolment asks for its one device separately, and the look-up is made for the unknown
    // device too.
    EXPECT_THAT(devices->singleLookups, ElementsAre(kDevice, kTarget));
}

TEST_F(EventPublisherTest, IdentityRecoveredNamesSourceAndTargetFromOneLookup)
{
    namespace Event = Columns::COMPUTERIDENTITYRECOVERED_EVENT;
    Record({CEventLogReceived::GetClassType()});
    publisher->PublishComputerIdentityRecovered(kDevice, kHardware, kTarget, kHardware, true);
    // Source and target are the same device here, so one directory entry has to fill both names.
    publisher->PublishComputerIdentityRecovered(kDevice, kHardware, kDevice, kHardware, false);

    const auto recovered = Received<CEventLogReceived>(1);
    ASSERT_NE(recovered, nullptr);
    EXPECT_EQ(recovered->GetSymbolType(), Event::LogType);
    // Both hardware UUIDs are passed to the publisher, yet the record has no symbol for them. It
    // holds eight symbols: the three common ones, UUID and name of both computers, and the master
    // flag.
    EXPECT_THAT(SymbolOrder(*recovered),
                ElementsAre(Event::SourceUuid, Event::Occurred, Event::Severity, Event::SourceComputerUuid,
                            Event::SourceComputerName, Event::TargetComputerUuid, Event::TargetComputerName,
                            Event::IsSourceMaster));
    ExpectCommonSymbols(*recovered, Event::SourceUuid, Event::Severity, Event::Occurred);
    const auto& symbols = *recovered->GetSymbolContainer();
    EXPECT_EQ(symbols.GetUuid(Event::SourceComputerUuid).uuid(), kDevice);
    EXPECT_EQ(symbols.GetString(Event::SourceComputerName), "pc-1");
    EXPECT_EQ(symbols.GetUuid(Event::TargetComputerUuid).uuid(), kTarget);
    EXPECT_EQ(symbols.GetString(Event::TargetComputerName), "");
    EXPECT_TRUE(symbols.GetBool(Event::IsSourceMaster));

    const auto same = Received<CEventLogReceived>(2);
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(same->GetSymbolContainer()->GetString(Event::SourceComputerName), "pc-1");
    EXPECT_EQ(same->GetSymbolContainer()->GetString(Event::TargetComputerName), "pc-1");
    // Each record costs one list look-up with the source first and the target second. Equal
    // devices are not merged: the second call asks for kDevice twice.
    EXPECT_THAT(devices->listLookups,
                ElementsAre(ElementsAre(kDevice, kTarget), ElementsAre(kDevice, kDevice)));
    EXPECT_TRUE(devices->singleLookups.empty());
}

TEST_F(EventPublisherTest, CloningTicketCreatedNamesTheTargetAfterTheFingerprintsFqdn)
{
    namespace Event = Columns::COMPUTERCLONINGTICKETCREATED_EVENT;
    Record({CEventLogReceived::GetClassType()});
    Brix::Common::Services::Authentication::DeviceFingerprint fingerprint;
    fingerprint.set_fqdn("clone.example.test");
    publisher->PublishCloningTicketCreated(kTicket, kDevice, kHardware, fingerprint);
    // The braces make a default fingerprint. Its fqdn is an empty string, which has to reach the
    // record as an empty target name and not as an error.
    publisher->PublishCloningTicketCreated(kTicket, kDevice, kHardware, {});

    const auto ticket = Received<CEventLogReceived>(1);
    ASSERT_NE(ticket, nullptr);
    EXPECT_EQ(ticket->GetSymbolType(), Event::LogType);
    EXPECT_THAT(SymbolOrder(*ticket),
                ElementsAre(Event::SourceUuid, Event::Occurred, Event::Severity, Event::TicketUuid,
                            Event::SourceComputerUuid, Event::SourceComputerName, Event::TargetComputerName));
    ExpectCommonSymbols(*ticket, Event::SourceUuid, Event::Severity, Event::Occurred);
    const auto& symbols = *ticket->GetSymbolContainer();
    EXPECT_EQ(symbols.GetUuid(Event::TicketUuid).uuid(), kTicket);
    EXPECT_EQ(symbols.GetUuid(Event::SourceComputerUuid).uuid(), kDevice);
    EXPECT_EQ(symbols.GetString(Event::SourceComputerName), "pc-1");
    // This name is not in the directory, so it can only come from the fingerprint; the source name
    // above comes from the directory.
    EXPECT_EQ(symbols.GetString(Event::TargetComputerName), "clone.example.test");

    const auto withoutFqdn = Received<CEventLogReceived>(2);
    ASSERT_NE(withoutFqdn, nullptr);
    EXPECT_EQ(withoutFqdn->GetSymbolContainer()->GetString(Event::TargetComputerName), "");
}

TEST_F(EventPublisherTest, TextThatIsNoUuidThrowsAndSendsNothing)
{
    Record({CEventLogReceived::GetClassType()});
    // Each of the three calls spoils another argument: an empty hardware UUID, a source computer
    // that is not in UUID form, and an empty ticket UUID.
    EXPECT_THROW(publisher->PublishNewComputerEnrolled(kDevice, "", true), std::runtime_error);
    EXPECT_THROW(
        publisher->PublishComputerIdentityRecovered("not a uuid", kHardware, kTarget, kHardware, false),
        std::runtime_error);
    EXPECT_THROW(publisher->PublishCloningTicketCreated("", kDevice, kHardware, {}), std::runtime_error);

    // The next good record is the first the recorder gets.
    publisher->PublishNewComputerEnrolled(kTarget, kHardware, true);
    // That nothing was sent cannot be waited for, so the good record serves as a marker. Had one
    // of the refused calls posted a record, that one would hold position 1 and the comparison with
    // kTarget would fail.
    const auto first = Received<CEventLogReceived>(1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetSymbolContainer()->GetUuid(Columns::NEWCOMPUTERENROLLED_EVENT::ComputerUuid).uuid(),
              kTarget);
}

TEST_F(EventPublisherTest, RecordWithoutLogIntakeIsLoggedAndDropped)
{
    CLogCapture log;
    EXPECT_NO_THROW(publisher->PublishNewComputerEnrolled(kDevice, kHardware, true));
    // Only this part of the line is matched, so the words in front of it are free to change. The
    // failed post must not reach the caller as an exception, but it has to leave a trace.
    EXPECT_TRUE(log.Contains("was not posted: No module is subscribed for message EventLogReceived (27)"));
}

TEST_F(EventPublisherTest, NewComputerDetectedCarriesOnlyTheFieldsGiven)
{
    Record({CNewComputerDetected::GetClassType()});
    // The arguments are the device, its preferred name, its name and the group token. Preferred
    // name and token are empty here.
    publisher->PublishNewComputerDetected(kDevice, "", "pc-1", "");
    publisher->PublishNewComputerDetected(kTarget, "pc-2.example.test", "pc-2", "group-token");

    const auto bare = Received<CNewComputerDetected>(1);
    ASSERT_NE(bare, nullptr);
    EXPECT_TRUE(bare->IsReadOnly());
    EXPECT_EQ(bare->GetComputerUuid().uuid(), kDevice);
    EXPECT_EQ(bare->GetComputerName(), "pc-1");
    // An empty argument leaves the optional field unset instead of sending an empty string, so a
    // receiver can tell "not given" from a value.
    EXPECT_FALSE(bare->GetInitialStaticGroupToken().has_value());
    EXPECT_FALSE(bare->GetPreferredComputerName().has_value());

    const auto full = Received<CNewComputerDetected>(2);
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->GetComputerUuid().uuid(), kTarget);
    EXPECT_EQ(full->GetComputerName(), "pc-2");
    // value_or turns an absent field into an ordinary mismatch instead of an exception that would
    // end the test.
    EXPECT_EQ(full->GetInitialStaticGroupToken().value_or(""), "group-token");
    EXPECT_EQ(full->GetPreferredComputerName().value_or(""), "pc-2.example.test");
}

TEST_F(EventPublisherTest, NewComputerDetectedWithoutSubscriberIsLoggedAndDropped)
{
    CLogCapture log;
    EXPECT_NO_THROW(publisher->PublishNewComputerDetected(kDevice, "", "pc-1", ""));
    // The line is matched together with the device's UUID, so the log tells which computer's
    // message was dropped.
    EXPECT_TRUE(log.Contains(std::string("NewComputerDetected for ") + kDevice + " was not posted: " +
                             "No module is subscribed for message NewComputerDetected (308)"));
}

}  // namespace
}  // namespace Brix::Testing
