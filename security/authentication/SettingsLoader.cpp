/*
 * Answers whether device enrolment is on, reading the stored value on the first call and serving
 * later calls from two atomics without taking the lock.
 */
#include "security/authentication/SettingsLoader.h"

#include <string>
#include <utility>

#include "database/mappers/interfaces/KeyValueAccessMapper.h"

namespace Brix::Authentication::Server
{

CSettingsLoader::CSettingsLoader(std::shared_ptr<Brix::Common::Database::IKeyValueAccessMapper> keyValues)
    : m_keyValues(std::move(keyValues))
{
}

bool CSettingsLoader::IsDeviceEnrollmentEnabled()
{
    if (m_loaded.load(std::memory_order_acquire))
        return m_answer.load(std::memory_order_relaxed);
    std::lock_guard lock(m_mutex);
    // Checked again because another thread may have finished the read while this one waited. If
    // GetValue throws, m_loaded stays false and the next call reads again.
    if (!m_loaded.load(std::memory_order_relaxed))
    {
        // Any other value, and a missing row, leave enrolment on.
        const std::string value = m_keyValues->GetValue(kEnrollmentKey);
        m_answer.store(value != kEnrollmentDisabled, std::memory_order_relaxed);
        m_loaded.store(true, std::memory_order_release);
    }
    return m_answer.load(std::memory_order_relaxed);
}

}  // namespace Brix::Authentication::Server
