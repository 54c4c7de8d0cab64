/*
 * Serves server settings from memory and counts the accesses. A test seeds the mapper with Store
 * or arms an error with FailNextStore, then hands the database resource to the code under test,
 * which reaches the same mapper through GetMapper.
 */
#include "kernel/testing/SettingsDatabase.h"

#include <stdexcept>

namespace Brix::Testing
{

using Brix::Common::DataDefinition::Settings::ServerSettings;

std::shared_ptr<ServerSettings> CMemorySettingsMapper::GetServerSettings()
{
    std::lock_guard lock(m_lock);
    // Counted before the check, so a read that throws for lack of settings counts too.
    ++reads;
    if (!m_stored)
        throw std::runtime_error("Server settings in DB are empty.");
    // The caller gets its own copy; changing it does not alter the stored message.
    return std::make_shared<ServerSettings>(*m_stored);
}

void CMemorySettingsMapper::SetServerSettings(const ServerSettings& settings)
{
    std::lock_guard lock(m_lock);
    ++stores;
    if (!m_failure.empty())
    {
        // The text is taken out and cleared before the throw, so one armed failure hits one store
        // and the next succeeds. An empty text arms nothing.
        const std::string text = std::move(m_failure);
        m_failure.clear();
        throw std::runtime_error(text);
    }
    m_stored = settings;
}

void CMemorySettingsMapper::Store(std::optional<ServerSettings> settings)
{
    std::lock_guard lock(m_lock);
    m_stored = std::move(settings);
}

void CMemorySettingsMapper::FailNextStore(std::string text)
{
    std::lock_guard lock(m_lock);
    m_failure = std::move(text);
}

CSettingsDatabase::CSettingsDatabase() : mapper(std::make_shared<CMemorySettingsMapper>()) {}

std::shared_ptr<Brix::Common::Database::IMapper> CSettingsDatabase::GetMapper(std::int32_t mapperType)
{
    if (mapperType != mapper->GetMapperType())
        throw std::runtime_error("Unable to find mapper. Mapper Type: " + std::to_string(mapperType));
    return mapper;
}

std::shared_ptr<Brix::Common::Database::IMapper> CSettingsDatabase::CloneMapper(std::int32_t)
{
    throw std::runtime_error("The mapper is not clonable!");
}

}  // namespace Brix::Testing
