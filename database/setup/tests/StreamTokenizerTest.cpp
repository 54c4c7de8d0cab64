/*
 * Runs both tokenizers over tables of small scripts and compares the pieces with the expected
 * ones. A helper drains a script through the common interface, so the same check of the end of the
 * script applies to both engines. The tables also pin down the edge cases that callers may rely
 * on, such as dropped text and kept line ends.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "database/setup/MysqlStreamTokenizer.h"
#include "database/setup/SqlServerStreamTokenizer.h"

namespace
{

using namespace Brix::Setup::Common::Database::Framework;

std::vector<std::string> Pieces(ISqlStreamTokenizer& tokenizer, const std::string& script)
{
    std::istringstream input(script);
    std::vector<std::string> pieces;
    // A marker no script produces: it must survive when the very first call answers false.
    std::string statement = "untouched";
    while (tokenizer.GetNextStatement(input, statement))
        pieces.push_back(statement);
    // The loop ended with a call that answered false, so the statement must still hold the last
    // piece, or the marker if there was none.
    EXPECT_EQ(statement, pieces.empty() ? "untouched" : pieces.back())
        << "false must leave the statement as it was";
    return pieces;
}

struct Case
{
    // Shown by SCOPED_TRACE when a comparison fails, to tell which row of the table it was.
    const char* name;
    std::string script;
    std::vector<std::string> pieces;
};

TEST(StreamTokenizerTest, MySqlPieces)
{
    // Two rows look odd but are intended. With $$ as delimiter, "SELECT 1;$$" loses the $$ and
    // gains a semicolon, which makes "SELECT 1;;". In "SELECT 1; SELECT 2;" the second statement
    // vanishes, because the rest of a line after the delimiter is dropped.
    const Case cases[] = {
        {"two statements", "SELECT 1;\nSELECT 2;\n", {"SELECT 1;", "SELECT 2;"}},
        {"routine between delimiters",
         "-- usp_x\nDELIMITER //\nCREATE PROCEDURE usp_x()\nBEGIN\n  SELECT 1;\n  SELECT "
         "2;\nEND//\nDELIMITER ;\n",
         {"-- usp_x\nCREATE PROCEDURE usp_x()\nBEGIN\n  SELECT 1;\n  SELECT 2;\nEND;"}},
        {"delimiter inside a literal", "SELECT 'a;b';\n", {"SELECT 'a;b';"}},
        {"escaped apostrophe", "SELECT 'it\\'s;';\nSELECT 2;", {"SELECT 'it\\'s;';", "SELECT 2;"}},
        {"escaped backslash closes", "SELECT 'x\\\\';\nSELECT 2;", {"SELECT 'x\\\\';", "SELECT 2;"}},
        {"literal over two lines", "SELECT 'a;\nb';\n", {"SELECT 'a;\nb';"}},
        {"two statements on one line", "SELECT 1; SELECT 2;\nSELECT 3;", {"SELECT 1;", "SELECT 3;"}},
        {"lower-case delimiter", "delimiter $$\nSELECT 1;$$\n", {"SELECT 1;;"}},
        {"mixed-case keyword is text", "Delimiter //\nSELECT 1;", {"Delimiter //\nSELECT 1;"}},
        {"keyword run together", "DELIMITER//\nSELECT 1;", {"DELIMITER//\nSELECT 1;"}},
        {"missing last delimiter", "SELECT 1;\n  SELECT 2  \n\n\n", {"SELECT 1;", "SELECT 2;"}},
        {"lone delimiter starts the next piece", ";\nSELECT 1;", {";\nSELECT 1;"}},
        {"delimiter holds for one piece only",
         "DELIMITER //\nSELECT 1//\nSELECT 2;\n",
         {"SELECT 1;", "SELECT 2;"}},
        {"empty", "", {}},
        {"blank lines only", "\n  \n\t\n", {}},
    };
    // One object for all rows: a quote state or delimiter carried over from one script would break
    // the next.
    MySQL::CMysqlStreamTokenizer tokenizer;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Pieces(tokenizer, c.script), c.pieces);
    }
}

TEST(StreamTokenizerTest, SqlServerBatches)
{
    // White space around GO is ignored, including a carriage return, but the lines of a batch stay
    // as they are: "SELECT 1\r\nGO\r\n" gives "SELECT 1\r". A line such as "GO 2" or "GO;" is no
    // separator and stays in the batch.
    const Case cases[] = {
        {"two batches", "SELECT 1\nGO\nSELECT 2", {"SELECT 1", "SELECT 2"}},
        {"leading and repeated separators",
         "GO\n\nSELECT 1\nGO\nGO\nSELECT 2\nGO\n",
         {"SELECT 1", "SELECT 2"}},
        {"separator in a literal", "SELECT 'a\nGO\nb'\nGO\nSELECT 2", {"SELECT 'a\nGO\nb'", "SELECT 2"}},
        {"lower case and white space", "SELECT 1\n  go  \nSELECT 2", {"SELECT 1", "SELECT 2"}},
        {"GO with more text stays", "SELECT 1\nGO 2\nGO;\nSELECT 2", {"SELECT 1\nGO 2\nGO;\nSELECT 2"}},
        {"carriage returns", "SELECT 1\r\nGO\r\nSELECT 2\r\n", {"SELECT 1\r", "SELECT 2\r\n"}},
        {"blank line inside a batch", "SELECT 1\n\nSELECT 2\nGO", {"SELECT 1\n\nSELECT 2"}},
        {"doubled apostrophes", "SELECT 'it''s'\nGO\nSELECT 2", {"SELECT 'it''s'", "SELECT 2"}},
        {"procedure body",
         "CREATE PROCEDURE dbo.usp_x AS\nBEGIN\n  SELECT 1;\n  SELECT 2;\nEND\nGO\n",
         {"CREATE PROCEDURE dbo.usp_x AS\nBEGIN\n  SELECT 1;\n  SELECT 2;\nEND"}},
        {"final batch keeps the last line feed", "SELECT 1\n", {"SELECT 1\n"}},
        {"empty", "", {}},
        {"separators and blank lines only", "GO\n\n go \n\n", {}},
    };
    SQLServer::CSqlServerStreamTokenizer tokenizer;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Pieces(tokenizer, c.script), c.pieces);
    }
}

}  // namespace
