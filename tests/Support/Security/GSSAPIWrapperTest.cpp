// The GSS-API library opened at run time: candidates, failures, unloading and status texts.
// None of these needs a KDC.

#include "Support/GSSAPIWrapper.h"
#include "KadroText.h"
#include "Support/KadroCredentialFactory.h"
#include "Support/SupportException.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace Kadro::Support;

namespace
{
    using KadroTest::Utf8;

    // Runs the call and returns the SupportException it throws; fails the test when it does not.
    template <typename Fn>
    void ExpectLoadFailure(Fn in_call, std::string const& in_libname)
    {
        // Only a SupportException is expected here. An exception of another type leaves this
        // helper and fails the test through GoogleTest's own handler.
        try
        {
            in_call();
            ADD_FAILURE() << "no exception";
        }
        catch (SupportException const& e)
        {
            EXPECT_EQ("GSSAPILoadFailed", Utf8(e.GetMessageKeyOrText()));
            EXPECT_STREQ("HY000", e.GetSQLState().c_str());
            // This check ends the helper when it fails, because the next line reads element 0 of
            // the list.
            ASSERT_EQ(1u, e.GetMessageParams().size());
            EXPECT_EQ(in_libname, Utf8(e.GetMessageParams()[0]));
        }
    }
}

TEST(GSSAPIWrapperTest, LibraryThatCannotBeUsedGivesLoadFailedAndStaysUnloaded)
{
    struct Case
    {
        char const* library;
        char const* why;
    };
    // The two cases stop at different points: the first library cannot be opened at all, while the
    // second opens but has none of the functions the wrapper needs.
    Case const cases[] = {
        {"libkadro-no-such-gssapi.so.0", "missing library"},
        {"libz.so.1", "library without the GSS-API functions"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.why);
        // Construction stands outside the expectation, so it must succeed even with a library that
        // cannot be used. The failure may only come from the first call that needs the library.
        GSSAPIWrapper wrapper(std::vector<std::string>{c.library});
        ExpectLoadFailure([&] { wrapper.CheckDelayLoad(); }, c.library);
        EXPECT_FALSE(wrapper.IsLoaded());

        // Each call tries again, and forwarded calls fail the same way.
        ExpectLoadFailure(
            [&]
            {
                OM_uint32 minor = 0;
                gss_name_t name = nullptr;
                // The const_cast is needed because the buffer's value field is a plain void
                // pointer. The length of 1 leaves out the terminating zero.
                gss_buffer_desc buffer = {1, const_cast<char*>("x")};
                wrapper.gss_import_name(&minor, &buffer, nullptr, &name);
            },
            c.library);
        // The status text comes from the library, so even asking for an error message has to load
        // it and reports the load failure instead of a text.
        ExpectLoadFailure([&] { wrapper.GetErrorMessage(0x000D0000u, 0); }, c.library);
        EXPECT_FALSE(wrapper.IsLoaded());
    }
}

TEST(GSSAPIWrapperTest, MissingLibraryFailsThroughTheCredentialClasses)
{
    GSSAPIWrapper wrapper(std::vector<std::string>{"libkadro-no-such-gssapi.so.0"});
    KadroCredentialFactory factory(nullptr, &wrapper);
    // Getting the credentials object must work without the library. Only GetName, inside the
    // expectation, needs it and throws.
    AutoPtr<ICredentials> credentials = factory.GetLocalCredentials();
    ExpectLoadFailure([&] { credentials->GetName(); }, "libkadro-no-such-gssapi.so.0");

    AutoArrayPtr<unsigned char> answer;
    ExpectLoadFailure(
        [&] { factory.GetAuthenticatedCredentials(AutoArrayPtr<unsigned char>(new unsigned char[1]{0}, 1), answer); },
        "libkadro-no-such-gssapi.so.0");
}

TEST(GSSAPIWrapperTest, LaterCandidateIsUsedWhenEarlierOnesFail)
{
    // The candidates cover both ways to fail before the usable one: a name that cannot be opened,
    // then a library that opens but lacks the functions. The wrapper has to go on after either of
    // them.
    GSSAPIWrapper wrapper(std::vector<std::string>{"libkadro-no-such-gssapi.so.0", "libz.so.1", "libgssapi_krb5.so.2"});
    ASSERT_NO_THROW(wrapper.CheckDelayLoad());
    EXPECT_TRUE(wrapper.IsLoaded());
}

TEST(GSSAPIWrapperTest, LoadsOnFirstUseAndAgainAfterUnload)
{
    GSSAPIWrapper wrapper;
    EXPECT_FALSE(wrapper.IsLoaded());

    // No CheckDelayLoad comes before this call, so GetErrorMessage itself must trigger the load.
    kadro_wstring text = wrapper.GetErrorMessage(0x000D0000u, 0);
    EXPECT_TRUE(wrapper.IsLoaded());

    wrapper.Unload();
    EXPECT_FALSE(wrapper.IsLoaded());
    wrapper.Unload(); // nothing to do

    // Equal texts before and after show that the functions were looked up again. Pointers kept
    // from the first load would be stale after Unload.
    EXPECT_EQ(Utf8(text), Utf8(wrapper.GetErrorMessage(0x000D0000u, 0)));
    EXPECT_TRUE(wrapper.IsLoaded());
}

TEST(GSSAPIWrapperTest, ConcurrentFirstCallsLoadOnce)
{
    GSSAPIWrapper wrapper;
    std::atomic<int> failures(0);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
    {
        // The threads share the wrapper and the counter by reference. Both outlive them because
        // every thread is joined before the test ends.
        threads.emplace_back(
            [&]
            {
                try
                {
                    wrapper.CheckDelayLoad();
                    OM_uint32 minor = 0;
                    gss_name_t name = nullptr;
                    gss_buffer_desc buffer = {5, const_cast<char*>("alice")};
                    // Length 5 covers "alice" without its terminator, and the null name type
                    // selects the default one. Importing a name is local work, so a real call can
                    // be made here without a KDC.
                    if (KD_GSS_ERROR(wrapper.gss_import_name(&minor, &buffer, nullptr, &name)))
                        ++failures;
                    wrapper.gss_release_name(&minor, &name);
                }
                catch (...)
                {
                    // An exception that leaves a thread function ends the whole program through
                    // std::terminate, so it is counted and reported after the join.
                    ++failures;
                }
            });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(0, failures.load());
    EXPECT_TRUE(wrapper.IsLoaded());
}

TEST(GSSAPIWrapperTest, ErrorMessageHasOnePartPerNonZeroCode)
{
    GSSAPIWrapper wrapper;

    // Nothing but the numbers when every part is zero.
    EXPECT_EQ("Major: 0 Minor: 0", Utf8(wrapper.GetErrorMessage(0, 0)));

    struct Case
    {
        OM_uint32 major;
        OM_uint32 minor;
        std::vector<std::string> headings; // in order
        std::string numbers;
    };
    // A major status holds the calling error in its top 8 bits, the routine error in the next 8
    // and the supplementary bits in the low 16. In the last case 0x010D0001 is 16777216 + 851968 +
    // 1 = 17629185, so all three parts appear.
    Case const cases[] = {
        {0x000D0000u, 0, {"Routine Error: "}, "Major: 851968 Minor: 0"},
        {0x01000000u, 0, {"Calling Error: "}, "Major: 16777216 Minor: 0"},
        {0x00000001u, 0, {"Supplementary Info: "}, "Major: 1 Minor: 0"},
        {0x010D0001u, 0, {"Routine Error: ", "Calling Error: ", "Supplementary Info: "}, "Major: 17629185 Minor: 0"},
    };
    for (Case const& c : cases)
    {
        std::string text = Utf8(wrapper.GetErrorMessage(c.major, c.minor));
        SCOPED_TRACE(text);
        // The search for each heading starts behind the previous one, so headings in the wrong
        // order are not found.
        size_t position = 0;
        for (std::string const& heading : c.headings)
        {
            // Each heading starts a line and is followed by the library's text on the next.
            size_t found = text.find(heading + "\n", position);
            ASSERT_NE(std::string::npos, found) << heading;
            EXPECT_TRUE(found == 0 || text[found - 1] == '\n');
            size_t textStart = found + heading.size() + 1;
            // This guards the index on the next line: a heading at the very end of the text would
            // put textStart at its size.
            ASSERT_LT(textStart, text.size());
            EXPECT_NE('\n', text[textStart]) << "no text after " << heading;
            position = textStart;
        }
        ASSERT_GE(text.size(), c.numbers.size() + 1);
        // The numbers must be the last line. "Major: 1 Minor: 0" has 17 characters, so the last 18
        // are compared, including the line break before it.
        EXPECT_EQ("\n" + c.numbers, text.substr(text.size() - c.numbers.size() - 1));
    }

    // A code with several messages: each comes on its own line, in the library's order.
    std::string several = Utf8(wrapper.GetErrorMessage(0x00000003u, 0));
    // The value 3 sets two supplementary bits, 1 for "call again" and 2 for "duplicate token".
    // Both messages stand under a single heading.
    EXPECT_EQ("Supplementary Info: \nThe routine must be called again to complete its function\n"
              "The token was a duplicate of an earlier token\nMajor: 3 Minor: 0",
              several);
}
