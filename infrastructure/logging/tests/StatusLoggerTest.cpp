/*
 * Tests the HTML status page on two levels: GetPriority and FormatRow are called directly for the
 * rules of a single row, and whole CStatusLogger objects are judged by the page they write. A page
 * appears only some time after AddStatusLog, so the tests poll for it with WaitForPage. The delay
 * passed to the constructor decides which reports share a page, and one test passes its own clock
 * to control the order of the rows.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time.hpp>

#include <chrono>
#include <regex>
#include <string>
#include <thread>

#include "TempDir.h"
#include "infrastructure/logging/StatusLogger.h"

using Products::Common::Brix::TraceLog::CStatusLogger;
using ::testing::HasSubstr;
using ::testing::Not;

namespace
{

// The reports of one test must all be added within this time to show up together in the first
// page.
constexpr std::chrono::milliseconds kDelay{200};

class StatusLoggerTest : public TempDirTest
{
protected:
    // Waits until a complete page has been written (the writer writes in place).
    std::string WaitForPage(const std::string& path) const
    {
        // 200 rounds of 25 ms wait about 5 seconds, 25 times the write delay, before giving up.
        for (int i = 0; i < 200; ++i)
        {
            const std::string page = ReadFile(path);
            // The size is tested first because size() - 7 would wrap around for a shorter page. A
            // missing file reads as empty and is simply tried again.
            if (page.size() >= 7 && page.compare(page.size() - 7, 7, "</html>") == 0)
            {
                return page;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        // ADD_FAILURE marks the test as failed but does not leave the function, so an empty page
        // is returned for the caller's checks.
        ADD_FAILURE() << "no page written to " << path;
        return {};
    }
};

TEST(StatusLoggerRowTest, PriorityFromTheFirstLine)
{
    // "error" counts in upper and lower case and wins over "OK", while "OK" counts only in
    // capitals. Text after the first line break is ignored, so "fine\nerror" stays at 0.
    const struct
    {
        std::string text;
        int priority;
    } cases[] = {
        {"Error while connecting", 2},
        {"ERROR", 2},
        {"Connection OK", 1},
        {"ok", 0},
        {"OK, no errors", 2},
        {"fine\nerror", 0},
        {"", 0},
        {"all fine", 0},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(CStatusLogger::GetPriority(c.text), c.priority) << c.text;
    }
}

TEST(StatusLoggerRowTest, RowsShowColoursAndLists)
{
    // Priority 2 gives the scope cell red colours and priority 1 green ones; priority 0 leaves out
    // the colour attributes.
    EXPECT_EQ(CStatusLogger::FormatRow("Product", "2024-Jan-02 03:04:05", "Error here"),
              "<tr><td class=\"main\" bgcolor=\"#f9e7e6\"><font color=\"#e04239\">Product</font></td>\n"
              "<td class=\"main\">2024-Jan-02 03:04:05</td>\n"
              "<td class=\"main\">Error here</td></tr>\n\n");
    // The first line becomes the text of the cell and each further line an item of the list below
    // it.
    EXPECT_EQ(CStatusLogger::FormatRow("S", "T", "All OK\nfirst\nsecond"),
              "<tr><td class=\"main\" bgcolor=\"#eef7e3\"><font color=\"#8dc640\">S</font></td>\n"
              "<td class=\"main\">T</td>\n"
              "<td class=\"main\">All OK<ul><li>first</li><li>second</li></ul></td></tr>\n\n");
    // A line break at the end opens a list with one empty item.
    EXPECT_EQ(CStatusLogger::FormatRow("S", "T", "a\n"),
              "<tr><td class=\"main\"><font>S</font></td>\n<td class=\"main\">T</td>\n"
              "<td class=\"main\">a<ul><li></li></ul></td></tr>\n\n");
    // "\r" and "\n" count as one break each, so "\r\n" leaves an empty item before "b".
    EXPECT_EQ(CStatusLogger::FormatRow("S", "T", "a\r\nb"),
              "<tr><td class=\"main\"><font>S</font></td>\n<td class=\"main\">T</td>\n"
              "<td class=\"main\">a<ul><li></li><li>b</li></ul></td></tr>\n\n");
    EXPECT_EQ(CStatusLogger::FormatRow("S", "T", ""),
              "<tr><td class=\"main\"><font>S</font></td>\n<td class=\"main\">T</td>\n"
              "<td class=\"main\"></td></tr>\n\n");
}

TEST_F(StatusLoggerTest, PageShowsTheLatestTextPerScopeInOrder)
{
    const std::string path = PathOf("status.html");
    {
        CStatusLogger logger(path, kDelay);
        logger.AddStatusLog("first text", "Product");
        // The same scope again: this text must replace the first one and not add a second row.
        logger.AddStatusLog("Product type 3", "Product");
        logger.AddStatusLog("neutral b", "Beta");
        logger.AddStatusLog("neutral a", "Alpha");
        logger.AddStatusLog("Connection OK", "Replication Statistics");
        logger.AddStatusLog("Error while connecting\nretrying\nagain", "Server performance");
        const std::string page = WaitForPage(path);

        // Searching backwards from position 0 can match only at the very start, which makes this a
        // test for a prefix.
        EXPECT_EQ(page.rfind("<!DOCTYPE html><html><head><style>", 0), 0u);
        EXPECT_THAT(page, HasSubstr("<title>Status Log</title>"));
        EXPECT_THAT(page,
                    HasSubstr("<p><button id=\"pauseButton\" onclick=\"pause()\">Stop Refreshing</button></p>"
                              "<table class=\"main\" border=\"1\"><tr><th class=\"main\">Scope</th>"
                              "<th class=\"main\">Time (UTC)</th><th class=\"main\">Text</th></tr>\n\n"));
        EXPECT_THAT(page, Not(HasSubstr("first text")));
        EXPECT_THAT(page, HasSubstr("Error while connecting<ul><li>retrying</li><li>again</li></ul>"));

        // Errors, then successes, then neutral rows; equal times by scope, descending.
        const auto error = page.find(">Server performance<");
        const auto success = page.find(">Replication Statistics<");
        const auto product = page.find(">Product<");
        const auto beta = page.find(">Beta<");
        const auto alpha = page.find(">Alpha<");
        // npos is the largest possible position. Once alpha is known to be found, the chain of
        // comparisons below also proves that the other four were found.
        ASSERT_NE(alpha, std::string::npos);
        EXPECT_LT(error, success);
        EXPECT_LT(success, product);
        EXPECT_LT(product, beta);
        EXPECT_LT(beta, alpha);

        const std::regex timeCell(R"(<td class="main">\d{4}-[A-Z][a-z]{2}-\d{2} \d{2}:\d{2}:\d{2}</td>)");
        EXPECT_TRUE(std::regex_search(page, timeCell));
        // The line breaks inside the raw string belong to the pattern, so the layout of this
        // literal must follow the page exactly. The final $ requires that nothing comes after
        // </html>.
        const std::regex performance(
            R"(</table><h2>Performance</h2><table class="main" border="1"><tr><th class="main">Indicator</th><th class="main">Value</th></tr>

<tr><td class="main">Up time</td><td class="main">\d{2,}:\d{2}:\d{2}</td></tr>
<tr><td class="main">Memory private usage</td><td class="main">\d+ MB</td></tr>
<tr><td class="main">Available physical memory</td><td class="main">\d+ MB</td></tr>
</table>

<br/>Generated at \d{4}-[A-Z][a-z]{2}-\d{2} \d{2}:\d{2}:\d{2} UTC \(\d{4}-[A-Z][a-z]{2}-\d{2} \d{2}:\d{2}:\d{2} local time\)</center></body></html>$)");
        EXPECT_TRUE(std::regex_search(page, performance)) << page;
    }
}

TEST_F(StatusLoggerTest, NewerRowsComeFirstWithinAPriority)
{
    const std::string path = PathOf("status.html");
    // The times have whole seconds: each report is stamped one second later.
    boost::posix_time::ptime now = boost::posix_time::time_from_string("2026-01-02 03:04:05");
    // Each call of the clock moves it on by one second, so B gets a later time than A without real
    // waiting. The lambda refers to now, which is declared before the logger and so outlives it.
    CStatusLogger logger(path, kDelay,
                         [&now]
                         {
                             now += boost::posix_time::seconds(1);
                             return now;
                         });
    logger.AddStatusLog("older", "A");
    WaitForPage(path);
    logger.AddStatusLog("newer", "B");
    // Without this the first page would still be there, and WaitForPage could return it before B
    // was written.
    std::filesystem::remove(path);
    const std::string page = WaitForPage(path);
    // Both texts are neutral, so only the time decides their order.
    EXPECT_LT(page.find(">B<"), page.find(">A<"));
}

TEST_F(StatusLoggerTest, PendingWriteIsDroppedAtDestruction)
{
    const std::string path = PathOf("status.html");
    {
        // A delay of 20 seconds makes sure that the write is still pending when the block ends and
        // the logger is destroyed.
        CStatusLogger logger(path, std::chrono::seconds(20));
        logger.AddStatusLog("never written", "Product");
    }
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(StatusLoggerTest, EmptyPathOrUnwritablePageAcceptsReports)
{
    CStatusLogger empty("", kDelay);
    EXPECT_NO_THROW(empty.AddStatusLog("text", "Scope"));
    // The folder does not exist, so the page cannot be created; the last check makes sure that the
    // logger does not create the folder itself.
    CStatusLogger unwritable(PathOf("missing/folder/status.html"), kDelay);
    EXPECT_NO_THROW(unwritable.AddStatusLog("text", "Scope"));
    // Waiting twice the delay lets the failing write happen, so that the next report meets a
    // logger that has already failed once.
    std::this_thread::sleep_for(kDelay * 2);
    EXPECT_NO_THROW(unwritable.AddStatusLog("again", "Scope"));
    EXPECT_FALSE(std::filesystem::exists(PathOf("missing")));
}

}  // namespace
