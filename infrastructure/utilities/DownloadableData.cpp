/*
 * Hands out prepared bytes in parts, from a file or from memory, and keeps progress figures and
 * error texts beside them. A file has to be opened before its first read, since an unopened one
 * answers like an exhausted one; memory data can be read once constructed. The end shows as an
 * empty part together with the finished flag, so a reader makes one call beyond the last byte.
 * Progress and bytes have separate mutexes; where both are held, the one for the bytes is taken
 * first.
 */
#include "infrastructure/utilities/DownloadableData.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

namespace Brix::Common::Library::DownloadableData
{

void CDownloadProgress::SetProcessedSize(uint64_t size)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_processedSize = size;
}

uint64_t CDownloadProgress::GetProcessedSize() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_processedSize;
}

void CDownloadProgress::SetTotalSize(uint64_t size)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_totalSize = size;
}

uint64_t CDownloadProgress::GetTotalSize() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_totalSize;
}

void CDownloadProgress::AddError(const std::exception& error)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    if (!m_errorText.empty())
        m_errorText += ", ";
    m_errorText += error.what();
}

// Copies the text under the lock and throws after releasing it. The messages stay recorded, so
// later calls throw again.
void CDownloadProgress::ThrowIfError() const
{
    std::string text;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        text = m_errorText;
    }
    if (!text.empty())
        throw std::runtime_error(text);
}

CFileData::CFileData(const std::string& path, bool removeOnDestruction)
    : m_path(path), m_removeOnDestruction(removeOnDestruction)
{
}

CFileData::~CFileData()
{
    if (m_stream.is_open())
        m_stream.close();
    if (m_removeOnDestruction)
    {
        // With an error_code a failed removal is ignored instead of throwing out of the
        // destructor.
        std::error_code ignored;
        std::filesystem::remove(m_path, ignored);
    }
}

void CFileData::OpenStream()
{
    // Open already holds this mutex when it calls here, which works only because the mutex is
    // recursive.
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    const auto status = std::filesystem::status(m_path);
    if (!std::filesystem::is_regular_file(status))
        throw std::filesystem::filesystem_error("file_size", m_path,
                                                std::make_error_code(std::errc::no_such_file_or_directory));
    const uint64_t size = std::filesystem::file_size(m_path);
    m_remaining = size;
    m_stream.open(m_path, std::ios::binary);
}

void CFileData::Open()
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    OpenStream();
    // Reached only when OpenStream did not throw, so a missing file stays unopened.
    m_opened = true;
}

bool CFileData::IsOpened() const
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    return m_opened;
}

void CFileData::ReadPart(std::vector<uint8_t>& part, uint64_t limit)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    if (m_opened && m_remaining != 0)
    {
        // A 10-byte file read with a limit of 4 gives parts of 4, 4 and 2 bytes; the next call
        // finds nothing remaining and finishes.
        const uint64_t n = std::min(m_remaining, limit);
        part.assign(n, 0);
        m_stream.read(reinterpret_cast<char*>(part.data()), static_cast<std::streamsize>(n));
        // A file that became shorter ends with what could be read.
        const auto got = static_cast<uint64_t>(std::max<std::streamsize>(m_stream.gcount(), 0));
        part.resize(got);
        // A short read ends the data: 40 bytes got out of 100 wanted set the remainder to 0.
        m_remaining = got < n ? 0 : m_remaining - n;
        if (got == 0 && n != 0)
        {
            m_finished = true;
        }
        return;
    }
    m_finished = true;
    part.clear();
}

bool CFileData::IsFinished() const
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    return m_finished;
}

CMemoryData::CMemoryData() = default;

CMemoryData::CMemoryData(const std::string& bytes) : m_data(bytes.begin(), bytes.end())
{
    SetProcessedSize(bytes.size());
    SetTotalSize(bytes.size());
}

CMemoryData::~CMemoryData()
{
    std::lock_guard<std::mutex> guard(m_mutex);
}

void CMemoryData::SetData(const std::string& bytes)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_data.assign(bytes.begin(), bytes.end());
    m_position = 0;
    // The setters lock the base's own mutex, not the one held here, so this does not deadlock.
    SetProcessedSize(bytes.size());
    SetTotalSize(bytes.size());
}

void CMemoryData::ReadPart(std::vector<uint8_t>& part, uint64_t limit)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_data.empty() || m_position >= m_data.size())
    {
        m_finished = true;
        part.clear();
        return;
    }
    // The clamp keeps the position within the data. A limit of 0 gives an empty part without
    // finishing.
    const uint64_t n = std::min<uint64_t>(limit, m_data.size() - m_position);
    part.assign(m_data.begin() + static_cast<std::ptrdiff_t>(m_position),
                m_data.begin() + static_cast<std::ptrdiff_t>(m_position + n));
    m_position += n;
}

bool CMemoryData::IsFinished() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_finished;
}

}  // namespace Brix::Common::Library::DownloadableData
