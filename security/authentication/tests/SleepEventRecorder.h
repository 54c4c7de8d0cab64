/*
 * Stands in as a bus subscriber that turns each delivered sleep event into a short text and keeps
 * the texts in order of arrival. Deliveries and the reading test share the list under one mutex.
 */
#pragma once
// Takes the scheduler's sleep events off the real bus as "seconds/type" of
// the carried message, checking that the event and its message arrive
// read-only.
#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "kernel/interfaces/Bus.h"
#include "messages/catalogue/Scheduler.h"

namespace Brix::Testing
{

class CSleepEventRecorder : public Brix::Common::Kernel::ISubscriber
{
public:
    void Deliver(const Brix::Common::Kernel::IMessagePtr& message,
                 const Brix::Common::Kernel::CUserContextPtr&) override
    {
        const auto event =
            std::dynamic_pointer_cast<Brix::Common::Message::Scheduler::CRegisterSleepEvent>(message);
        // A failed ASSERT returns from Deliver, so a message of another type is reported as a
        // failure and never dereferenced or recorded.
        ASSERT_TRUE(event);
        EXPECT_TRUE(event->IsReadOnly());
        // The setter has to throw, so the recorded time below is still the sender's.
        EXPECT_ANY_THROW(event->SetSleepTime(1));
        const auto carried = std::dynamic_pointer_cast<Brix::Common::Message::CMessage>(event->GetUserData());
        ASSERT_TRUE(carried);
        EXPECT_TRUE(carried->IsReadOnly());
        std::lock_guard lock(m_mutex);
        m_events.push_back(std::to_string(event->GetSleepTime()) + "/" + std::to_string(carried->GetType()));
    }
    bool IsEmpty() const override { return true; }
    void ForEach(const Visitor&) const override {}

    std::vector<std::string> Events()
    {
        std::lock_guard lock(m_mutex);
        return m_events;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_events;
};

}  // namespace Brix::Testing
