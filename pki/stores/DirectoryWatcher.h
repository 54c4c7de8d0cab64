#pragma once
// Polls a set of directories at a fixed interval and calls every registered
// callback on its own thread when the MD5 digest of a directory's listing
// (entry sizes, modification times and names) changed.
#include <array>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Brix::Pki
{

class DirectoryWatcher
{
public:
    using Callback = void (*)(void* context);
    using Digest = std::array<uint8_t, 16>;

    DirectoryWatcher() = default;
    DirectoryWatcher(const DirectoryWatcher&) = delete;
    DirectoryWatcher& operator=(const DirectoryWatcher&) = delete;
    ~DirectoryWatcher();

    /// False while running, or at the first directory that cannot be read.
    bool AddDirectories(const std::vector<std::string>& paths);
    bool AddCallback(Callback function, void* context);
    /// A negative interval waits without limit between polls.
    bool Start(int32_t intervalMilliseconds);
    bool Stop();
    bool ClearCallbacks();
    bool ClearDirectories();
    bool IsRunning() const { return m_thread.joinable(); }

    /// The listing digest of a directory; false when it cannot be read.
    static bool ComputeListingDigest(const std::string& path, Digest& digest);

private:
    void Run();

    std::map<Callback, void*> m_callbacks;
    std::map<std::string, Digest> m_directories;
    int32_t m_interval = 0;
    std::thread m_thread;
    std::mutex m_mutex;
    std::mutex m_waitMutex;
    std::condition_variable m_wake;
    bool m_stop = false;
};

}  // namespace Brix::Pki
