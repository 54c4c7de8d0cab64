/*
 * Checks how signed module files on disk are read into a ModuleImage and when they are turned
 * down. The fixture takes the root key and signer text from the signed modules directory into a
 * ModuleTrust, which the tests then pass to LoadModuleFile with a module directory or to
 * ReadModuleFile with raw bytes. One test reads a good file back field by field; the others pin
 * the result code for damaged, foreign or absent input and check that a refused read does not
 * alter the image.
 */
#include "kernel/modhost/ModuleFile.h"

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "pki/testing/ProjectScrambleKeyTable.h"

namespace Brix::Kernel::ModuleHost
{
namespace
{

std::vector<std::uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ModuleFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The files are scrambled with the installation's table.
        Brix::Testing::InstallProjectScrambleKeyTable();
        trust.rootKey = ReadBytes(dir + "/root.pub");
        const auto signer = ReadBytes(dir + "/signer.txt");
        trust.signer.assign(signer.begin(), signer.end());
        // An empty key or signer would make the refusal tests pass for the wrong reason, so setup
        // stops here if either file could not be read.
        ASSERT_FALSE(trust.rootKey.empty());
        ASSERT_FALSE(trust.signer.empty());
    }

    const std::string dir = BRIX_SIGNED_MODULES_DIR;
    ModuleTrust trust;
};

TEST_F(ModuleFileTest, SignedStandInReadsBack)
{
    ModuleImage image;
    ASSERT_EQ(LoadModuleFile(dir + "/Modules/18", trust, image), kModuleFileOk);
    EXPECT_EQ(image.version, u"11.3.1 stand-in");
    EXPECT_EQ(image.build, 200u);
    EXPECT_EQ(image.name, "translator");
    EXPECT_EQ(image.code.size(), 3u * 4096);
    // 'r' is 0x72, so the byte expected at index 1 is 0x73.
    EXPECT_EQ(image.code[1], static_cast<std::uint8_t>('r' ^ 1));
    EXPECT_EQ(image.relocations, std::vector<std::uint32_t>{16});
    EXPECT_EQ(std::string(image.data.begin(), image.data.end()), "module translator");
}

TEST_F(ModuleFileTest, RefusedFilesLeaveTheImageUntouched)
{
    const struct
    {
        std::string file;
        std::uint32_t result;
    } cases[] = {{"refused/bad-crc.dat", kModuleFileInvalid},
                 {"refused/version-4.dat", kModuleFileWrongVersion},
                 {"refused/other-signer.dat", kModuleFileInvalid},
                 {"refused/stranger.dat", kModuleFileInvalid}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        ModuleImage image;
        // The marker name would be lost if the reader filled the image before it had finished
        // checking the file.
        image.name = "untouched";
        EXPECT_EQ(ReadModuleFile(ReadBytes(dir + "/" + c.file), trust, image), c.result);
        EXPECT_EQ(image.name, "untouched");
    }
}

TEST_F(ModuleFileTest, AnyChangedByteOrAnotherRootIsRefused)
{
    const auto good = ReadBytes(dir + "/Modules/25/zq000_64.dat");
    ModuleImage image;
    ASSERT_EQ(ReadModuleFile(good, trust, image), kModuleFileOk);
    // The offsets sample the front, the middle and the tail of the file. Each round starts from a
    // fresh copy, so exactly one bit differs from the accepted bytes.
    for (std::size_t at : {std::size_t{40}, good.size() / 2, good.size() - 3})
    {
        SCOPED_TRACE(at);
        auto changed = good;
        changed[at] ^= 0x01;
        EXPECT_EQ(ReadModuleFile(changed, trust, image), kModuleFileInvalid);
    }
    ModuleTrust otherSigner = trust;
    otherSigner.signer = "Brix Other Signer <other@brix.invalid>";
    EXPECT_EQ(ReadModuleFile(good, otherSigner, image), kModuleFileInvalid);
    // A default ModuleTrust holds neither the key nor the signer loaded in SetUp, and the same
    // good bytes are then refused as invalid.
    EXPECT_EQ(ReadModuleFile(good, ModuleTrust{}, image), kModuleFileInvalid);
    EXPECT_EQ(LoadModuleFile(dir + "/no-such", trust, image), kModuleFileCannotOpen);
}

}  // namespace
}  // namespace Brix::Kernel::ModuleHost
