/*
 * Checks the random generator by properties that hold for any draw, since the values themselves
 * cannot be predicted. Loops repeat the draws so that a length or character outside the permitted
 * range has many chances to show up. Calls with an explicit length must return exactly that
 * length, zero included.
 */
#include "infrastructure/utilities/RandomGenerator.h"

#include <gtest/gtest.h>

#include <cctype>

using namespace Brix::Common::Library::Random;

TEST(RandomGeneratorTest, CharacterSets)
{
    EXPECT_EQ(CRandomGenerator::FullCharacterSet().size(), 95u);
    EXPECT_EQ(CRandomGenerator::AlphanumericCharacterSet().size(), 62u);
}

TEST(RandomGeneratorTest, PasswordsAndDataHaveTheirLengthsAndCharacters)
{
    const auto generator = MakeSharedRandomGenerator();
    const std::string& full = CRandomGenerator::FullCharacterSet();
    for (int i = 0; i < 50; ++i)
    {
        const std::string password = generator->GeneratePassword();
        EXPECT_GE(password.size(), 16u);
        EXPECT_LE(password.size(), 32u);
        EXPECT_EQ(password.find_first_not_of(full), std::string::npos);
        const std::string alnum = generator->GenerateAlphanumericPassword();
        EXPECT_GE(alnum.size(), 16u);
        EXPECT_LE(alnum.size(), 32u);
        // The cast matters because std::isalnum is undefined for negative values, which a plain
        // char above 0x7F can have.
        for (char c : alnum)
            EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << alnum;
        const std::string data = generator->GenerateRandomData();
        EXPECT_GE(data.size(), 16u);
        EXPECT_LE(data.size(), 32u);
    }
    EXPECT_EQ(generator->GeneratePassword(0), "");
    EXPECT_EQ(generator->GeneratePassword(40).size(), 40u);
    EXPECT_EQ(generator->GenerateAlphanumericPassword(7).size(), 7u);
    EXPECT_EQ(generator->GenerateRandomData(5).size(), 5u);
    // Two equal draws of 32 characters are possible in theory but far too unlikely to disturb the
    // test.
    EXPECT_NE(generator->GenerateRandomData(32), generator->GenerateRandomData(32));
}

TEST(RandomGeneratorTest, UuidsAreVersionFour)
{
    CRandomGenerator generator;
    for (int i = 0; i < 100; ++i)
    {
        const auto uuid = generator.GenerateUuid();
        // The upper half of byte 6 holds the version and the top two bits of byte 8 the variant,
        // binary 10: 0x4A >> 4 is 4 and 0xBF >> 6 is 2.
        EXPECT_EQ(uuid[6] >> 4, 4);
        EXPECT_EQ(uuid[8] >> 6, 2);
    }
    EXPECT_NE(generator.GenerateUuid(), generator.GenerateUuid());
}
