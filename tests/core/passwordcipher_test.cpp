#include "core/settings/passwordcipher.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "platform/codepage.h"
#include "platform/registry.h"
#include "testfiles.h"

namespace {

TEST(PasswordCipher, EncodesTheGbkBytesAgainstTheKeyAndItsZero) {
    // 'a'^'p', 'b'^'l', 'c'^'o': the form earlier databases hold.
    EXPECT_EQ("110E0C", EncodePassword("abc"));
    EXPECT_EQ("", EncodePassword(""));

    // Position 12 meets the key's terminating zero and stays as it is.
    const std::string thirteen = "ABCDEFGHIJKLM";
    std::string hex = EncodePassword(thirteen);
    ASSERT_EQ(26u, hex.size());
    EXPECT_EQ("4D", hex.substr(24));
    EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos);

    std::string viaText, viaBytes;
    ASSERT_TRUE(XorHexEncode(kDefaultPasswordKey, "密码abc", viaText));
    viaBytes = XorHexEncodeBytes(kDefaultPasswordKey, Utf8ToGbk("密码abc"));
    EXPECT_EQ(viaBytes, viaText);
    EXPECT_EQ(2 * Utf8ToGbk("密码abc").size(), viaText.size());
}

struct DecodeCase {
    std::string stored;
    std::string expected;
};

TEST(PasswordCipher, DecodeTakesInvalidValuesAsTheyStand) {
    const DecodeCase cases[] = {
        {"", ""},
        {"110E0C", "abc"},
        {"110e0c", "110e0c"},    // lower case is not the stored form
        {"hunter2", "hunter2"},  // a plain value from before the cipher
        {"11 0E0C", "11 0E0C"},
        {"110E0C7", "abc"},  // a last odd character is ignored
        {"1", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(c.expected, DecodePassword(c.stored));
    }
}

TEST(PasswordCipher, SecretsMeetingTheKeyByteAreDecodedWhole) {
    // "p" equals the first key byte, so the stored form starts with 00; the
    // whole secret must still come back.
    std::string stored = EncodePassword("pass");
    EXPECT_EQ("00", stored.substr(0, 2));
    EXPECT_EQ("pass", DecodePassword(stored));
    // A GUID with "c" at index 5 and "a" at index 9 (both meet the key).
    const std::string guid = "3f2a1c9e-a47b-4c1d-9e2f-0a1b2c3d4e5f";
    EXPECT_EQ(guid, DecodePassword(EncodePassword(guid)));
    // A secret holding a zero byte keeps it and what follows.
    const std::string withZero("ab\0cd", 5);
    EXPECT_EQ(withZero, DecodePassword(EncodePassword(withZero)));
}

TEST(PasswordCipher, EveryByteValueAtEveryCyclePositionRoundTrips) {
    const std::string key = kDefaultPasswordKey;
    for (size_t pos = 0; pos <= key.size(); ++pos) {
        std::string data(key.size() + 3, 'x');
        for (int b = 0; b < 256; ++b) {
            data[pos] = static_cast<char>(b);
            std::string hex = XorHexEncodeBytes(key, data);
            std::string back;
            ASSERT_TRUE(XorHexDecodeBytes(key, hex, back));
            ASSERT_EQ(data, back) << "byte " << b << " at " << pos;
        }
    }
    // Every printable character at every position, through the text form.
    for (size_t pos = 0; pos <= key.size(); ++pos) {
        for (char c = ' '; c < 127; ++c) {
            std::string text(key.size() + 1, 'x');
            text[pos] = c;
            ASSERT_EQ(text, DecodePassword(EncodePassword(text))) << c << " at " << pos;
        }
    }
    const std::string chinese = "中文密码：博客阅读器";
    EXPECT_EQ(chinese, DecodePassword(EncodePassword(chinese)));
}

class PasswordKeySetting : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_tmp.Ok());
        m_dir = m_tmp.Path().string();
        const char* old = getenv("QV_REGISTRY_DIR");
        if (old) m_oldDir = old;
        m_hadOld = old != nullptr;
        setenv("QV_REGISTRY_DIR", m_dir.c_str(), 1);
    }
    void TearDown() override {
        SetPasswordKey(kDefaultPasswordKey);
        if (m_hadOld)
            setenv("QV_REGISTRY_DIR", m_oldDir.c_str(), 1);
        else
            unsetenv("QV_REGISTRY_DIR");
    }
    void WriteKey(const std::string& value) {
        CRegKey key;
        ASSERT_EQ(ERROR_SUCCESS, key.Create(HKEY_CURRENT_USER, kPasswordKeyRegKey));
        ASSERT_EQ(ERROR_SUCCESS, key.SetStringValue(kPasswordKeyRegValue, value));
    }
    testfiles::CTempDir m_tmp{"qvkey"};
    std::string m_dir, m_oldDir;
    bool m_hadOld = false;
};

TEST_F(PasswordKeySetting, TheKeyComesFromTheSettingWithTheOldKeyAsDefault) {
    EXPECT_FALSE(LoadPasswordKey());  // nothing set: the default stays
    EXPECT_EQ(kDefaultPasswordKey, GetPasswordKey());
    const std::string storedUnderDefault = EncodePassword("secret");

    WriteKey("");
    EXPECT_FALSE(LoadPasswordKey());
    EXPECT_EQ(kDefaultPasswordKey, GetPasswordKey());
    EXPECT_FALSE(SetPasswordKey(""));

    WriteKey("另一把钥匙");
    ASSERT_TRUE(LoadPasswordKey());
    EXPECT_EQ("另一把钥匙", GetPasswordKey());
    std::string stored = EncodePassword("secret");
    EXPECT_NE(storedUnderDefault, stored);
    EXPECT_EQ("secret", DecodePassword(stored));
    EXPECT_NE("secret", DecodePassword(storedUnderDefault));
}

}  // namespace
