/*
 * Detects directory changes by comparing listing digests taken at each poll with stored ones.
 * Directories and callbacks are registered first, then Start launches the thread that executes
 * Run. Since registration and clearing are refused while the thread exists, Run reads both maps
 * without m_mutex. Stop must therefore come before any change to them.
 */
#include "pki/stores/DirectoryWatcher.h"

#include "pki/crypto/Md5.h"

#include <dirent.h>
#include <sys/stat.h>
#include <chrono>
#include <cstring>

namespace Brix::Pki
{

DirectoryWatcher::~DirectoryWatcher()
{
    Stop();
}

// File contents are not read, so an edit that keeps size, modification time and name goes
// unnoticed. Entries are hashed in the order readdir returns them, and the digest depends on that
// order.
bool DirectoryWatcher::ComputeListingDigest(const std::string& path, Digest& digest)
{
    DIR* directory = opendir(path.c_str());
    if (!directory)
        return false;
    CMd5Context context;
    Md5Init(&context);
    std::string base = path;
    if (base.empty() || base.back() != '/')
        base += '/';
    while (dirent* entry = readdir(directory))
    {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        struct stat status
        {
        };
        if (stat((base + entry->d_name).c_str(), &status) != 0)
            continue;
        // A directory that nobody may enter is left out, like an unreadable entry.
        if (S_ISDIR(status.st_mode) && (status.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) == 0)
            continue;
        // The time is folded into nanoseconds, so that two writes within one second still differ:
        // 5 s and 20 ns give 5000000020.
        const int64_t size = status.st_size;
        const int64_t modified =
            static_cast<int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
        Md5Update(&context, &size, sizeof size);
        Md5Update(&context, &modified, sizeof modified);
        Md5Update(&context, entry->d_name, std::strlen(entry->d_name));
    }
    closedir(directory);
    Md5Final(&context, digest.data(), digest.size());
    return true;
}

bool DirectoryWatcher::AddDirectories(const std::vector<std::string>& paths)
{
    std::lock_guard guard(m_mutex);
    if (IsRunning())
        return false;
    for (const std::string& path : paths)
    {
        // This digest is the baseline, so a change between registration and the first poll is
        // reported. A path that is already registered keeps its older baseline.
        Digest digest{};
        if (!ComputeListingDigest(path, digest))
            return false;
        m_directories.emplace(path, digest);
    }
    return true;
}

bool DirectoryWatcher::AddCallback(Callback function, void* context)
{
    std::lock_guard guard(m_mutex);
    if (IsRunning())
        return false;
    // The function is the key, so registering it again keeps the first context and still returns
    // true.
    m_callbacks.emplace(function, context);
    return true;
}

bool DirectoryWatcher::Start(int32_t intervalMilliseconds)
{
    std::lock_guard guard(m_mutex);
    if (IsRunning())
        return true;
    m_interval = intervalMilliseconds;
    {
        // The flag is still set after an earlier Stop; without this reset the new thread would
        // return at once.
        std::lock_guard wait(m_waitMutex);
        m_stop = false;
    }
    try
    {
        m_thread = std::thread(&DirectoryWatcher::Run, this);
    }
    catch (const std::system_error&)
    {
        return false;
    }
    return true;
}

bool DirectoryWatcher::Stop()
{
    std::lock_guard guard(m_mutex);
    if (!IsRunning())
        return true;
    {
        std::lock_guard wait(m_waitMutex);
        m_stop = true;
    }
    // The wake-up ends a long interval early. Joining under m_mutex works because Run itself does
    // not take that mutex, but a callback must not call Stop, as the thread would wait for itself.
    m_wake.notify_all();
    m_thread.join();
    return true;
}

bool DirectoryWatcher::ClearCallbacks()
{
    std::lock_guard guard(m_mutex);
    if (IsRunning())
        return false;
    m_callbacks.clear();
    return true;
}

bool DirectoryWatcher::ClearDirectories()
{
    std::lock_guard guard(m_mutex);
    if (IsRunning())
        return false;
    m_directories.clear();
    return true;
}

void DirectoryWatcher::Run()
{
    for (;;)
    {
        {
            std::unique_lock wait(m_waitMutex);
            // With a negative interval the wait ends only on a stop request, so no directory is
            // polled.
            if (m_interval < 0)
                m_wake.wait(wait, [this] { return m_stop; });
            else
                m_wake.wait_for(wait, std::chrono::milliseconds(m_interval), [this] { return m_stop; });
            if (m_stop)
                return;
        }
        bool changed = false;
        bool readable = true;
        std::map<std::string, Digest> digests;
        for (const auto& [path, stored] : m_directories)
        {
            Digest digest{};
            if (!ComputeListingDigest(path, digest))
            {
                readable = false;
                break;
            }
            digests.emplace(path, digest);
        }
        // One unreadable directory skips the whole round and leaves the stored digests alone, so a
        // change is still seen in a later round.
        if (!readable)
            continue;
        for (auto& [path, stored] : m_directories)
        {
            if (digests[path] != stored)
            {
                // The digest is stored before the callbacks run, so a change is reported once, and
                // several changed directories share one round of calls.
                stored = digests[path];
                changed = true;
            }
        }
        if (!changed)
            continue;
        for (const auto& [function, context] : m_callbacks)
        {
            try
            {
                function(context);
            }
            catch (...)
            {
                // A failing callback must not keep the others from hearing of the change.
            }
        }
    }
}

}  // namespace Brix::Pki
