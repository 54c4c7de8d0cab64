/*
 * Keeps one error record per thread in pthread thread-specific data and translates it to a layer
 * code when it is read. The setters all end in PlatformSetLastError, which stores the raw kind and
 * value; translation waits until PlatformGetLastError, which uses a table built at compile time
 * for error numbers. Both go through CurrentRecord, which makes the key once per process and the
 * record on a thread's first use. Both also preserve errno.
 */
#include "infrastructure/platform/LastError.h"

#include <netdb.h>
#include <pthread.h>
#include <array>
#include <cerrno>
#include <cstdlib>

namespace
{

// Records come from calloc, so these initialisers do not run for them. All-zero bytes must
// therefore keep meaning "nothing recorded": kind errno with value 0, which reads back as 0.
struct LastErrorRecord
{
    int32_t kind = 0;
    int32_t value = 0;
};

pthread_once_t g_keyOnce = PTHREAD_ONCE_INIT;
pthread_key_t g_key;
// Written once inside pthread_once; g_key must not be used while this is false.
bool g_keyValid = false;

// The key's destructor: pthreads calls it at thread exit with the thread's non-null record.
void FreeRecord(void* record)
{
    std::free(record);
}

void CreateKey()
{
    g_keyValid = pthread_key_create(&g_key, &FreeRecord) == 0;
}

// The calling thread's record, created on first use; null when the key or the
// record cannot be made.
LastErrorRecord* CurrentRecord()
{
    pthread_once(&g_keyOnce, &CreateKey);
    if (!g_keyValid)
        return nullptr;
    auto* record = static_cast<LastErrorRecord*>(pthread_getspecific(g_key));
    if (record)
        return record;
    record = static_cast<LastErrorRecord*>(std::calloc(1, sizeof(LastErrorRecord)));
    if (!record)
        return nullptr;
    // A record that cannot be attached to the thread would be unreachable on the next call, so it
    // is freed and the caller sees null.
    if (pthread_setspecific(g_key, record) != 0)
    {
        std::free(record);
        return nullptr;
    }
    return record;
}

// Error numbers 1..125 of Linux x86-64 to layer codes.
constexpr std::array<int32_t, 126> BuildErrnoTable()
{
    std::array<int32_t, 126> table{};
    // Numbers without an entry below read as the general failure code 1; only 0 means no error.
    for (auto& code : table)
        code = 1;
    table[0] = 0;
    struct Entry
    {
        int number;
        int32_t code;
    };
    constexpr Entry entries[] = {
        {ENOMEM, 2},           {EIO, 3},
        {ERANGE, 8},           {ENAMETOOLONG, 8},
        {EFAULT, 10},          {EINVAL, 10},
        {ENOENT, 11},          {ENOTDIR, 11},
        {EACCES, 13},          {ETIMEDOUT, 15},
        {EAGAIN, 16},          {EINPROGRESS, 16},
        {EINTR, 17},           {ECONNREFUSED, 23},
        {EPIPE, 25},           {ENOTCONN, 26},
        {ECONNRESET, 27},      {EPERM, 29},
        {ESRCH, 30},           {ENXIO, 31},
        {E2BIG, 32},           {ENOEXEC, 33},
        {EBADF, 34},           {ECHILD, 35},
        {ENOTBLK, 36},         {EBUSY, 37},
        {EEXIST, 38},          {EXDEV, 39},
        {ENODEV, 40},          {EISDIR, 41},
        {ENFILE, 42},          {EMFILE, 43},
        {ENOTTY, 44},          {ETXTBSY, 45},
        {EFBIG, 46},           {ENOSPC, 47},
        {ESPIPE, 48},          {EROFS, 49},
        {EMLINK, 50},          {ENOSYS, 51},
        {ENOTEMPTY, 52},       {ELOOP, 53},
        {ENOMSG, 54},          {ENODATA, 55},
        {ETIME, 56},           {ENONET, 57},
        {EPROTO, 58},          {EBADMSG, 59},
        {EOVERFLOW, 60},       {EBADFD, 61},
        {EUSERS, 62},          {ENOTSOCK, 63},
        {EDESTADDRREQ, 64},    {EMSGSIZE, 65},
        {EPROTOTYPE, 66},      {ENOPROTOOPT, 67},
        {EPROTONOSUPPORT, 68}, {ESOCKTNOSUPPORT, 69},
        {EPFNOSUPPORT, 70},    {EAFNOSUPPORT, 71},
        {EADDRINUSE, 72},      {EADDRNOTAVAIL, 73},
        {ENETDOWN, 74},        {ENETUNREACH, 75},
        {ENETRESET, 76},       {ECONNABORTED, 77},
        {ENOBUFS, 78},         {EHOSTDOWN, 79},
        {EHOSTUNREACH, 80},    {EALREADY, 81},
        {EREMOTEIO, 82},       {EDQUOT, 83},
        {ENOMEDIUM, 84},       {ECANCELED, 85},
    };
    // For example ENOENT, which is 2 on Linux, sets table[2] to 11, the not-found code.
    for (const auto& entry : entries)
        table[entry.number] = entry.code;
    return table;
}

// Evaluated by the compiler, so an entry with a number beyond 125 stops the build instead of
// writing past the array.
constexpr auto kErrnoTable = BuildErrnoTable();

}  // namespace

extern "C"
{
    void PlatformSetLastError(int32_t kind, int32_t value)
    {
        // Reading errno-dependent state below must not disturb the caller's errno.
        const int saved = errno;
        // Without a record the error is dropped silently, and a later read reports
        // PLATFORM_E_NO_RECORD if there is still none.
        if (LastErrorRecord* record = CurrentRecord())
        {
            record->kind = kind;
            record->value = value;
        }
        errno = saved;
    }

    void PlatformSetLayerError(int32_t value)
    {
        PlatformSetLastError(PLATFORM_ERROR_KIND_LAYER, value);
    }

    // Call this directly after the failed operation, before cleanup that may change errno.
    void PlatformSetLastErrno(void)
    {
        PlatformSetLastError(PLATFORM_ERROR_KIND_ERRNO, errno);
    }

    int32_t PlatformErrnoToLayerCode(int32_t errorNumber)
    {
        // The bounds keep the index inside the 126 entries; negative or larger numbers give 1.
        if (errorNumber < 0 || errorNumber > 125)
            return 1;
        return kErrnoTable[static_cast<size_t>(errorNumber)];
    }

    int32_t PlatformGetLastError(void)
    {
        const int saved = errno;
        const LastErrorRecord* record = CurrentRecord();
        errno = saved;
        if (!record)
            return PLATFORM_E_NO_RECORD;
        switch (record->kind)
        {
            case PLATFORM_ERROR_KIND_LAYER:
                return record->value;
            case PLATFORM_ERROR_KIND_RESOLVER:
                // Resolver errors have their own number range, so they must not go through the
                // errno table; just out-of-memory is told apart.
                return record->value == EAI_MEMORY ? PLATFORM_E_OUT_OF_MEMORY : PLATFORM_E_FAILURE;
            default:
                return PlatformErrnoToLayerCode(record->value);
        }
    }

}  // extern "C"
