#pragma once
// Data that the server prepares for the console to download in parts: the
// progress of its preparation with any error that stopped it, and its bytes,
// from a file or from memory. A preparing thread and console request threads
// use one object at the same time; every operation locks what it touches.

#include <cstdint>
#include <exception>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace Brix::Common::Library::DownloadableData
{

class CDownloadProgress
{
public:
    void SetProcessedSize(uint64_t size);
    uint64_t GetProcessedSize() const;
    void SetTotalSize(uint64_t size);
    uint64_t GetTotalSize() const;
    /// Appends the error's message, joined with ", " to earlier ones.
    void AddError(const std::exception& error);
    /// Throws std::runtime_error with the recorded messages, if any.
    void ThrowIfError() const;

private:
    mutable std::mutex m_mutex;
    uint64_t m_processedSize = 0;
    uint64_t m_totalSize = 1;
    std::string m_errorText;
};

class IDownloadableData : public CDownloadProgress
{
public:
    virtual ~IDownloadableData() = default;
    /// The next part of at most `limit` bytes; an empty part once nothing is
    /// left, which also finishes the object.
    virtual void ReadPart(std::vector<uint8_t>& part, uint64_t limit) = 0;
    virtual bool IsFinished() const = 0;
};

class CFileData : public IDownloadableData
{
public:
    CFileData(const std::string& path, bool removeOnDestruction);
    ~CFileData() override;

    /// Opens the file for reading; throws std::filesystem::filesystem_error
    /// when the path is missing or no regular file.
    void Open();
    bool IsOpened() const;
    void ReadPart(std::vector<uint8_t>& part, uint64_t limit) override;
    bool IsFinished() const override;

private:
    void OpenStream();

    mutable std::recursive_mutex m_mutex;
    std::string m_path;
    bool m_opened = false;
    uint64_t m_remaining = 0;
    std::ifstream m_stream;
    bool m_removeOnDestruction;
    bool m_finished = false;
};

class CMemoryData : public IDownloadableData
{
public:
    CMemoryData();
    explicit CMemoryData(const std::string& bytes);
    ~CMemoryData() override;

    /// New bytes, served again from the first one.
    void SetData(const std::string& bytes);
    void ReadPart(std::vector<uint8_t>& part, uint64_t limit) override;
    bool IsFinished() const override;

private:
    mutable std::mutex m_mutex;
    std::vector<uint8_t> m_data;
    uint64_t m_position = 0;
    bool m_finished = false;
};

}  // namespace Brix::Common::Library::DownloadableData
