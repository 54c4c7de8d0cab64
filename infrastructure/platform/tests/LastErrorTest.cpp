/*
 * Pins the translation from recorded system errors to the layer's own numbers, then the storage of
 * that record. Each check sets an error and reads it back through PlatformGetLastError. The last
 * test shows that every thread has a separate record.
 */
#include "infrastructure/platform/LastError.h"

#include <gtest/gtest.h>

#include <netdb.h>
#include <cerrno>
#include <thread>

TEST(LastErrorTest, TranslatesRecordedErrors)
{
    // Several causes may share a result, as ENOENT and ENOTDIR do with 11. In Linux's common
    // numbering 41 and 58 are gaps and 150 lies past the end; these fall back to 1. Layer values
    // pass through unchanged.
    const struct
    {
        int32_t kind;
        int32_t value;
        int32_t expected;
    } cases[] = {
        {PLATFORM_ERROR_KIND_ERRNO, ENOENT, 11},
        {PLATFORM_ERROR_KIND_ERRNO, ENOTDIR, 11},
        {PLATFORM_ERROR_KIND_ERRNO, 150, 1},
        {PLATFORM_ERROR_KIND_ERRNO, 0, 0},
        {PLATFORM_ERROR_KIND_ERRNO, ENOMEM, 2},
        {PLATFORM_ERROR_KIND_ERRNO, EAGAIN, 16},
        {PLATFORM_ERROR_KIND_ERRNO, EINPROGRESS, 16},
        {PLATFORM_ERROR_KIND_ERRNO, ECONNREFUSED, 23},
        {PLATFORM_ERROR_KIND_ERRNO, EPERM, 29},
        {PLATFORM_ERROR_KIND_ERRNO, EEXIST, 38},
        {PLATFORM_ERROR_KIND_ERRNO, EBADF, 34},
        {PLATFORM_ERROR_KIND_ERRNO, EXDEV, 39},
        {PLATFORM_ERROR_KIND_ERRNO, ECANCELED, 85},
        {PLATFORM_ERROR_KIND_ERRNO, EOPNOTSUPP, 1},
        {PLATFORM_ERROR_KIND_ERRNO, EILSEQ, 1},
        {PLATFORM_ERROR_KIND_ERRNO, 41, 1},
        {PLATFORM_ERROR_KIND_ERRNO, 58, 1},
        {PLATFORM_ERROR_KIND_ERRNO, 125, 85},
        {PLATFORM_ERROR_KIND_ERRNO, 126, 1},
        {PLATFORM_ERROR_KIND_RESOLVER, EAI_MEMORY, 2},
        {PLATFORM_ERROR_KIND_RESOLVER, EAI_NONAME, 1},
        {PLATFORM_ERROR_KIND_LAYER, 15, 15},
        {PLATFORM_ERROR_KIND_LAYER, 95, 95},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " value " << c.value);
        PlatformSetLastError(c.kind, c.value);
        EXPECT_EQ(PlatformGetLastError(), c.expected);
    }
}

TEST(LastErrorTest, LayerErrorAndErrnoShortcuts)
{
    PlatformSetLayerError(20);
    EXPECT_EQ(PlatformGetLastError(), 20);
    errno = EACCES;
    PlatformSetLastErrno();
    EXPECT_EQ(PlatformGetLastError(), 13);
    // Recording the error must leave errno intact for callers that still read it.
    EXPECT_EQ(errno, EACCES);
}

TEST(LastErrorTest, RecordBelongsToItsThread)
{
    PlatformSetLayerError(18);
    // Starts at -1, so the 0 expected later must have come from the thread.
    int32_t onOtherThread = -1;
    // Joined at once, so both reads below happen after the other thread stored its 10.
    std::thread(
        [&]
        {
            onOtherThread = PlatformGetLastError();
            PlatformSetLayerError(10);
        })
        .join();
    EXPECT_EQ(onOtherThread, 0);
    EXPECT_EQ(PlatformGetLastError(), 18);
}
