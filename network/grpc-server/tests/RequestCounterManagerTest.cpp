/*
 * Exercises the ticket manager from one thread: limits, checks, observers, status text and
 * lifetimes. The managers are made with make_shared because granting a ticket needs
 * shared_from_this. Most expectations depend on which tickets are still held, so the moment a
 * local pointer is reset or goes out of scope matters.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "network/grpc-server/RequestCounterManager.h"

namespace
{

using Brix::NetworkGrpc::Server::CRequestCounterManager;
using Brix::NetworkGrpc::Server::IRequestCounterManager;
using Tickets = std::vector<std::shared_ptr<IRequestCounterManager::IRequestTicket>>;

TEST(RequestCounterManagerTest, LimitPerNameFromTheFirstRequestOn)
{
    // The count starts at 0 and must be below the limit, so limits 0 and -5 refuse the very first
    // request.
    const struct
    {
        std::int64_t limit;
        int granted;
    } cases[] = {{0, 0}, {-5, 0}, {1, 1}, {200, 200}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.limit);
        auto manager = std::make_shared<CRequestCounterManager>(c.limit);
        std::vector<IRequestCounterManager::TicketResult> seen;
        manager->AddTicketObserver(
            "A", [&](const std::string&, auto result) { seen.push_back(result); }, "test");
        Tickets held;
        // Asks once more than can be granted. With limit 1 the first request gets a ticket and the
        // second is refused, so the observer sees two results.
        for (int i = 0; i < c.granted + 1; ++i)
            if (auto ticket = manager->GetTicket("A"))
                held.push_back(ticket);
        EXPECT_EQ(static_cast<int>(held.size()), c.granted);
        ASSERT_EQ(static_cast<int>(seen.size()), c.granted + 1);
        EXPECT_EQ(seen.back(), IRequestCounterManager::TicketRefused);
        // Another name is not affected; a returned ticket is granted again.
        EXPECT_EQ(manager->GetTicket("B") != nullptr, c.limit > 0);
        if (!held.empty())
        {
            // The vector holds the last reference by now, so removing the element lowers the count
            // and makes room for one more request.
            held.pop_back();
            EXPECT_NE(manager->GetTicket("A"), nullptr);
        }
        held.clear();
        EXPECT_EQ(manager->GetCount("A"), 0);
    }
}

// Checks run in the order they were added: "first" grants, "veto" refuses, and "last" is not
// reached. Both observers are still told about the refusal.
TEST(RequestCounterManagerTest, RefusingCheckStopsTheChecksButNotTheObservers)
{
    auto manager = std::make_shared<CRequestCounterManager>(10);
    int laterChecks = 0;
    int observers = 0;
    manager->AddTicketCheck(
        "A", [](const std::string&) { return IRequestCounterManager::TicketGranted; }, "first");
    manager->AddTicketCheck(
        "A", [](const std::string&) { return IRequestCounterManager::TicketRefused; }, "veto");
    manager->AddTicketCheck(
        "A",
        [&](const std::string&)
        {
            ++laterChecks;
            return IRequestCounterManager::TicketGranted;
        },
        "last");
    manager->AddTicketObserver(
        "A", [&](const std::string&, auto) { ++observers; }, "first");
    manager->AddTicketObserver(
        "A", [&](const std::string&, auto) { ++observers; }, "veto");
    EXPECT_EQ(manager->GetTicket("A"), nullptr);
    EXPECT_EQ(laterChecks, 0);
    EXPECT_EQ(observers, 2);

    // Removing the owner's hooks of a set of names leaves other names alone.
    manager->AddTicketCheck(
        "B", [](const std::string&) { return IRequestCounterManager::TicketRefused; }, "veto");
    // "C" has no hooks and is simply skipped. For "A" the checks "first" and "last" and one
    // observer remain, so the next request brings laterChecks to 1 and observers from 2 to 3.
    manager->RemoveTicketHandlers({"A", "C"}, "veto");
    auto ticket = manager->GetTicket("A");
    EXPECT_NE(ticket, nullptr);
    EXPECT_EQ(laterChecks, 1);
    EXPECT_EQ(observers, 3);
    // The veto registered for "B" is still in place.
    EXPECT_EQ(manager->GetTicket("B"), nullptr);

    // A ticket dropped after its hooks went still counts down.
    manager->RemoveTicketHandlers({"A"}, "first");
    manager->RemoveTicketHandlers({"A"}, "last");
    ticket.reset();
    EXPECT_EQ(manager->GetCount("A"), 0);
}

TEST(RequestCounterManagerTest, ObserverFailureDropsTheTicketAgain)
{
    auto manager = std::make_shared<CRequestCounterManager>(10);
    manager->AddTicketObserver(
        "A", [](const std::string&, auto) { throw std::runtime_error("observer failed"); }, "x");
    // The count has already risen to 1 when the observer throws; GetTicket drops the ticket before
    // passing the exception on, which brings it back to 0.
    EXPECT_THROW(manager->GetTicket("A"), std::runtime_error);
    EXPECT_EQ(manager->GetCount("A"), 0);
}

TEST(RequestCounterManagerTest, StatusTextListsEveryName)
{
    auto manager = std::make_shared<CRequestCounterManager>(10);
    EXPECT_EQ(manager->StatusText(), "Grpc server request tickets current ");
    // Both tickets stay in locals so that the count is 2 when the text is built. A single name
    // keeps the expected text independent of the table's unspecified order.
    auto first = manager->GetTicket("A");
    auto second = manager->GetTicket("A");
    const std::string text = manager->StatusText();
    EXPECT_EQ(text, "Grpc server request tickets current \nNumber of A scheduled: 2");
}

TEST(RequestCounterManagerTest, TicketKeepsTheManagerAlive)
{
    auto manager = std::make_shared<CRequestCounterManager>(1);
    auto ticket = manager->GetTicket("A");
    std::weak_ptr<CRequestCounterManager> weak = manager;
    // From here the ticket is the manager's sole owner; releasing it lowers the count first and
    // then destroys the manager.
    manager.reset();
    EXPECT_FALSE(weak.expired());
    ticket.reset();
    EXPECT_TRUE(weak.expired());
}

}  // namespace
