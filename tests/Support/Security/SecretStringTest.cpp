#include "Support/SecretString.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

using Kadro::Support::SecretString;
using Kadro::Support::WipeText;

namespace
{
    // The whole buffer a string holds, past its length too: where a secret's bytes would linger.
    std::string WholeBuffer(std::string const& in_text)
    {
        return std::string(in_text.data(), in_text.capacity());
    }

    bool Holds(std::string const& in_text, std::string const& in_secret)
    {
        return std::string::npos != WholeBuffer(in_text).find(in_secret);
    }
}

TEST(SecretStringTest, ATextLetGoOfKeepsNoneOfTheSecretsBytes)
{
    // Short secrets live inside the string object, where moving leaves them behind; long ones on
    // the heap.
    for (char const* const secretText : {"pw-1234", "a-secret-long-enough-for-the-heap"})
    {
        std::string const secret(secretText);
        SCOPED_TRACE(secret);
        struct Case
        {
            char const* name;
            // Lets go of the secret; returns the buffer that let go of it.
            std::function<std::string(std::string const&)> letGo;
        } const cases[] = {
            {"moved into a new one",
             [](std::string const& in_secret)
             {
                 SecretString source(in_secret);
                 SecretString target(std::move(source));
                 EXPECT_EQ(in_secret, target);
                 return WholeBuffer(source.Text());
             }},
            {"moved over another",
             [](std::string const& in_secret)
             {
                 SecretString source(in_secret);
                 SecretString target(std::string("other"));
                 target = std::move(source);
                 EXPECT_EQ(in_secret, target);
                 return WholeBuffer(source.Text());
             }},
            {"overwritten by a short text",
             [](std::string const& in_secret)
             {
                 SecretString secret(in_secret);
                 secret = std::string("x");
                 EXPECT_EQ("x", secret);
                 return WholeBuffer(secret.Text());
             }},
            {"overwritten by a copy",
             [](std::string const& in_secret)
             {
                 SecretString secret(in_secret);
                 SecretString const other(std::string("y"));
                 secret = other;
                 EXPECT_EQ("y", secret);
                 return WholeBuffer(secret.Text());
             }},
            {"cleared",
             [](std::string const& in_secret)
             {
                 SecretString secret(in_secret);
                 secret.Clear();
                 EXPECT_TRUE(secret.empty());
                 return WholeBuffer(secret.Text());
             }},
            {"a plain string moved in",
             [](std::string const& in_secret)
             {
                 std::string plain = in_secret;
                 SecretString secret;
                 secret = std::move(plain);
                 EXPECT_EQ(in_secret, secret);
                 return WholeBuffer(plain);
             }},
        };
        for (Case const& c : cases)
        {
            SCOPED_TRACE(c.name);
            // Without its first byte: a string emptied in place keeps the rest.
            EXPECT_EQ(std::string::npos, c.letGo(secret).find(secret.substr(1)));
        }
    }
}

TEST(SecretStringTest, WipingAStringOverwritesItsWholeBuffer)
{
    std::string text = "a secret that once filled the buffer";
    text = "short";
    ASSERT_TRUE(Holds(text, "filled the buffer"));
    WipeText(text);
    EXPECT_TRUE(text.empty());
    EXPECT_FALSE(Holds(text, "filled the buffer"));
    EXPECT_FALSE(Holds(text, "short"));
}

TEST(SecretStringTest, ReadsAndComparesAsItsText)
{
    SecretString const secret(std::string("s3cret"));
    std::string const& text = secret;
    EXPECT_EQ("s3cret", text);
    EXPECT_STREQ("s3cret", secret.c_str());
    EXPECT_EQ(6u, secret.size());
    EXPECT_TRUE(secret == std::string("s3cret"));
    EXPECT_FALSE(secret == "other");
    EXPECT_TRUE(SecretString(secret) == secret);
    EXPECT_TRUE(SecretString().empty());
}
