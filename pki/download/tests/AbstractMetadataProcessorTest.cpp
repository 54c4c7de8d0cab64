#include <gtest/gtest.h>

#include "pki/download/AbstractMetadataProcessor.h"

namespace
{

/// A processor that hands the stored flag to its downloader, as the
/// concrete processor does.
class FlagReader final : public Brix::Common::Repository::CAbstractMetadataProcessor
{
public:
    bool DownloaderFlag() const { return SpreadControl(); }
};

TEST(AbstractMetadataProcessorTest, KeepsTheLastSpreadControlValueAndReportsNoFailure)
{
    FlagReader processor;
    EXPECT_FALSE(processor.DownloaderFlag());
    const bool sequence[] = {true, true, false, false, true};
    for (const bool value : sequence)
    {
        processor.SetSpreadControl(value);
        EXPECT_EQ(processor.DownloaderFlag(), value);
        EXPECT_FALSE(processor.HasSynchronizationFailure());
    }
}

}  // namespace
