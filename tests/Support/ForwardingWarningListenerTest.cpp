// The forwarding listener: each of the thirteen posting calls reaches Forward as one post that
// replays as the very same call, and an error post becomes the exception its call describes.

#include "Support/ForwardingWarningListener.h"

#include "KadroText.h"
#include "Support/ErrorException.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
    using Kadro::Support::DiagState;
    using Kadro::Support::ErrorException;
    using Kadro::Support::IWarningListener;
    using Kadro::Support::kadro_wstring;
    using Kadro::Support::SQLState;
    using Kadro::Support::WarningPost;
    using KadroTest::Utf8;

    // The word "diag" or "sql" in front records which overload was chosen. Without it, a call
    // naming a DiagState and one naming a SQLState with the same five characters would look alike.
    std::string Shown(DiagState in_state)
    {
        return std::string("diag ") + SQLState::GetSQLStateText(in_state);
    }

    std::string Shown(SQLState const& in_state)
    {
        return std::string("sql ") + in_state.c_str();
    }

    // An empty list becomes "[]", which differs from the "-" that CallRecorder writes for a call
    // that has no parameter list at all.
    std::string Shown(std::vector<kadro_wstring> const& in_parameters)
    {
        std::string text = "[";
        for (kadro_wstring const& parameter : in_parameters)
        {
            // A size of 1 means that only the opening bracket is there, so the first parameter
            // gets no comma before it: "a" and "b" give "[a,b]".
            text += ((1 == text.size()) ? "" : ",") + Utf8(parameter);
        }
        return text + "]";
    }

    // Works on a copy, so describing an exception cannot alter the caller's object. The result
    // reads state, key or text, parameters, row, column and form, for example "42000 Key [a,b] 7 8
    // key" or "22012 final text [] 3 4 text 9".
    std::string Shown(ErrorException in_error)
    {
        // The native code of a keyed diagnostic comes with its text from a message source.
        std::string const form = in_error.HasPreformattedMessage()
                                     ? " text " + std::to_string(in_error.GetNativeErrorCode(nullptr, std::string()))
                                     : " key";
        // The component number is not part of this text, so a comparison of two such texts says
        // nothing about it.
        return std::string(in_error.GetSQLState().c_str()) + " " + Utf8(in_error.GetMessageKeyOrText()) + " " +
               Shown(in_error.GetMessageParams()) + " " + std::to_string(in_error.GetRowNumber()) + " " +
               std::to_string(in_error.GetColumnNumber()) + form;
    }

    /// Writes down which call it received and with what, written by hand as the oracle.
    class CallRecorder : public IWarningListener
    {
    public:
        // Holds only the latest call, because each call overwrites it. Whether a listener was
        // called once or twice has to be counted elsewhere, as Replayer does.
        std::string m_call;

        std::string const& GetLocale() const override { return m_locale; }
        void SetLocale(std::string const& in_locale) override { m_locale = in_locale; }

        // The overloads differ only in their argument types and in the parameter list. Each one
        // therefore writes the kind of state and the list, or "-", so that a replay through the
        // wrong overload gives a different text.
        void PostError(DiagState in_state, int in_component, kadro_wstring const& in_key,
                       std::vector<kadro_wstring> const& in_parameters, int64_t in_row, int32_t in_column) override
        {
            Write("PostError", Shown(in_state), in_component, in_key, Shown(in_parameters), in_row, in_column);
        }
        void PostError(DiagState in_state, int in_component, kadro_wstring const& in_key, int64_t in_row,
                       int32_t in_column) override
        {
            // The dash stands for "no list passed". Writing "[]" here would hide a replay that
            // turns this call into the overload with an empty list.
            Write("PostError", Shown(in_state), in_component, in_key, "-", in_row, in_column);
        }
        void PostError(SQLState in_state, int in_component, kadro_wstring const& in_key,
                       std::vector<kadro_wstring> const& in_parameters, int64_t in_row, int32_t in_column) override
        {
            Write("PostError", Shown(in_state), in_component, in_key, Shown(in_parameters), in_row, in_column);
        }
        void PostError(SQLState in_state, int in_component, kadro_wstring const& in_key, int64_t in_row,
                       int32_t in_column) override
        {
            Write("PostError", Shown(in_state), in_component, in_key, "-", in_row, in_column);
        }
        // The exception carries its own state, text and position, so Shown describes it whole
        // instead of Write taking separate values.
        void PostError(ErrorException& in_error) override { m_call = "PostError(exception " + Shown(in_error) + ")"; }
        void PostPreformattedError(DiagState in_state, int in_native, kadro_wstring const& in_text, int64_t in_row,
                                   int32_t in_column) override
        {
            // The native code takes the place where the keyed calls put the component. The method
            // name tells which of the two the number is.
            Write("PostPreformattedError", Shown(in_state), in_native, in_text, "-", in_row, in_column);
        }
        void PostPreformattedError(SQLState in_state, int in_native, kadro_wstring const& in_text, int64_t in_row,
                                   int32_t in_column) override
        {
            Write("PostPreformattedError", Shown(in_state), in_native, in_text, "-", in_row, in_column);
        }
        // Same layout as the error calls, so only the name in front shows whether a warning was
        // replayed as an error.
        void PostPreformattedWarning(DiagState in_state, int in_native, kadro_wstring const& in_text, int64_t in_row,
                                     int32_t in_column) override
        {
            Write("PostPreformattedWarning", Shown(in_state), in_native, in_text, "-", in_row, in_column);
        }
        void PostPreformattedWarning(SQLState in_state, int in_native, kadro_wstring const& in_text, int64_t in_row,
                                     int32_t in_column) override
        {
            Write("PostPreformattedWarning", Shown(in_state), in_native, in_text, "-", in_row, in_column);
        }
        // Without a parameter list, so the text carries the dash as in the matching PostError
        // overload.
        void PostWarning(DiagState in_state, int in_component, kadro_wstring const& in_key, int64_t in_row,
                         int32_t in_column) override
        {
            Write("PostWarning", Shown(in_state), in_component, in_key, "-", in_row, in_column);
        }
        void PostWarning(SQLState in_state, int in_component, kadro_wstring const& in_key, int64_t in_row,
                         int32_t in_column) override
        {
            Write("PostWarning", Shown(in_state), in_component, in_key, "-", in_row, in_column);
        }
        void PostWarning(DiagState in_state, int in_component, kadro_wstring const& in_key,
                         std::vector<kadro_wstring> const& in_parameters, int64_t in_row, int32_t in_column) override
        {
            Write("PostWarning", Shown(in_state), in_component, in_key, Shown(in_parameters), in_row, in_column);
        }
        void PostWarning(SQLState in_state, int in_component, kadro_wstring const& in_key,
                         std::vector<kadro_wstring> const& in_parameters, int64_t in_row, int32_t in_column) override
        {
            Write("PostWarning", Shown(in_state), in_component, in_key, Shown(in_parameters), in_row, in_column);
        }
        // Both states are written down: the one inside the exception and the one it is posted
        // with. They may differ, as in "PostWarning(exception 22012 final text [] 3 4 text 9, diag
        // 01000)", and a replay has to keep both.
        void PostWarning(ErrorException& in_error, DiagState in_state) override
        {
            m_call = "PostWarning(exception " + Shown(in_error) + ", " + Shown(in_state) + ")";
        }
        // Differs from the overload above only in the type of the second state, which Shown marks
        // with "sql".
        void PostWarning(ErrorException& in_error, SQLState in_state) override
        {
            m_call = "PostWarning(exception " + Shown(in_error) + ", " + Shown(in_state) + ")";
        }

    private:
        // Puts the values in one fixed order: name, state, number, text, parameters, row, column.
        // A keyed error with component 1, row 5 and column 6 gives "PostError(diag HY000 1 Key
        // [a,b] 5 6)". The tests compare this text literally, so a change of layout means changing
        // the expected strings too.
        void Write(char const* in_name, std::string const& in_state, int in_number, kadro_wstring const& in_text,
                   std::string const& in_parameters, int64_t in_row, int32_t in_column)
        {
            m_call = std::string(in_name) + "(" + in_state + " " + std::to_string(in_number) + " " + Utf8(in_text) +
                     " " + in_parameters + " " + std::to_string(in_row) + " " + std::to_string(in_column) + ")";
        }

        // GetLocale returns a reference, so the string has to be stored in the object and not made
        // on the fly.
        std::string m_locale = "en-US";
    };

    /// Replays every post on a recorder and notes what it makes as an exception.
    class Replayer : public Kadro::Support::ForwardingWarningListener
    {
    public:
        CallRecorder m_recorder;
        std::string m_asException;
        // Counts the posts that reached Forward. It is needed because the recorder keeps just the
        // last call and would hide a duplicate.
        int m_forwarded = 0;

        // The locale is passed through to the recorder in both directions, so the two objects
        // cannot disagree about it.
        std::string const& GetLocale() const override { return m_recorder.GetLocale(); }
        void SetLocale(std::string const& in_locale) override { m_recorder.SetLocale(in_locale); }

    protected:
        // Uses the post completely within the call and keeps only texts made from it, so it does
        // not matter how long the post or the arguments behind it live.
        void Forward(WarningPost const& in_post) override
        {
            // Counting comes first, so a post is counted even if replaying it throws.
            ++m_forwarded;
            in_post.PostTo(m_recorder);
            // The conversion is made for warnings as well as errors, since the test expects an
            // exception text from both kinds.
            m_asException = Shown(in_post.ToErrorException());
        }
    };

    // Makes each call twice, once directly on a recorder and once through the forwarding listener,
    // and expects the same text from both. The post's exception form is compared with a second
    // expected text.
    TEST(ForwardingWarningListenerTest, EachPostingCallReplaysAsItselfAndBecomesTheExceptionItDescribes)
    {
        kadro_wstring const key("Key");
        kadro_wstring const text("final text");
        std::vector<kadro_wstring> const parameters{kadro_wstring("a"), kadro_wstring("b")};
        SQLState const sqlState("42P01");
        // Its state, row and column differ from the values used in the plain calls, so a number
        // taken from the wrong source shows up in the text. The key and parameters are shared with
        // them.
        ErrorException keyedError(Kadro::Support::DIAG_42000, 2, key, parameters, 7, 8);
        // This one carries finished text and the native code 9 instead of a key. Its state 22012
        // differs from the states it is later posted with, so the tests can tell which of them
        // wins.
        ErrorException preformatted(true, SQLState("22012"), 9, text, 3, 4);

        // Each row holds a call and two expected texts. A keyed call without parameters reads "-"
        // when replayed but "[]" as an exception, because an exception has a parameter list even
        // when it is empty. Rows and columns of -1 must also pass through unchanged.
        struct
        {
            // Takes the interface, not a concrete class, so the very same call and overload choice
            // serve both the recorder and the replayer.
            std::function<void(IWarningListener&)> call;
            std::string replayed;
            std::string asException;
        } const cases[] = {
            {[&](IWarningListener& l) { l.PostError(Kadro::Support::DIAG_GENERAL_ERROR, 1, key, parameters, 5, 6); },
             "PostError(diag HY000 1 Key [a,b] 5 6)", "HY000 Key [a,b] 5 6 key"},
            {[&](IWarningListener& l) { l.PostError(Kadro::Support::DIAG_GENERAL_ERROR, 1, key, 5, 6); },
             "PostError(diag HY000 1 Key - 5 6)", "HY000 Key [] 5 6 key"},
            {[&](IWarningListener& l) { l.PostError(sqlState, 1, key, parameters, -1, -1); },
             "PostError(sql 42P01 1 Key [a,b] -1 -1)", "42P01 Key [a,b] -1 -1 key"},
            {[&](IWarningListener& l) { l.PostError(sqlState, 1, key, 5, 6); }, "PostError(sql 42P01 1 Key - 5 6)",
             "42P01 Key [] 5 6 key"},
            {[&](IWarningListener& l) { l.PostError(keyedError); }, "PostError(exception 42000 Key [a,b] 7 8 key)",
             "42000 Key [a,b] 7 8 key"},
            {[&](IWarningListener& l) { l.PostPreformattedError(Kadro::Support::DIAG_GENERAL_ERROR, 11, text, 1, 2); },
             "PostPreformattedError(diag HY000 11 final text - 1 2)", "HY000 final text [] 1 2 text 11"},
            {[&](IWarningListener& l) { l.PostPreformattedError(sqlState, 11, text, 1, 2); },
             "PostPreformattedError(sql 42P01 11 final text - 1 2)", "42P01 final text [] 1 2 text 11"},
            {[&](IWarningListener& l) { l.PostPreformattedWarning(Kadro::Support::DIAG_01004, 12, text, 1, 2); },
             "PostPreformattedWarning(diag 01004 12 final text - 1 2)", "01004 final text [] 1 2 text 12"},
            {[&](IWarningListener& l) { l.PostPreformattedWarning(sqlState, 12, text, 1, 2); },
             "PostPreformattedWarning(sql 42P01 12 final text - 1 2)", "42P01 final text [] 1 2 text 12"},
            {[&](IWarningListener& l) { l.PostWarning(Kadro::Support::DIAG_01004, 3, key, 5, 6); },
             "PostWarning(diag 01004 3 Key - 5 6)", "01004 Key [] 5 6 key"},
            {[&](IWarningListener& l) { l.PostWarning(sqlState, 3, key, 5, 6); }, "PostWarning(sql 42P01 3 Key - 5 6)",
             "42P01 Key [] 5 6 key"},
            {[&](IWarningListener& l) { l.PostWarning(Kadro::Support::DIAG_01004, 3, key, parameters, 5, 6); },
             "PostWarning(diag 01004 3 Key [a,b] 5 6)", "01004 Key [a,b] 5 6 key"},
            {[&](IWarningListener& l) { l.PostWarning(sqlState, 3, key, parameters, 5, 6); },
             "PostWarning(sql 42P01 3 Key [a,b] 5 6)", "42P01 Key [a,b] 5 6 key"},
            // A warning made from an exception keeps its diagnostic under the state it is posted with.
            {[&](IWarningListener& l) { l.PostWarning(preformatted, Kadro::Support::DIAG_01000); },
             "PostWarning(exception 22012 final text [] 3 4 text 9, diag 01000)", "01000 final text [] 3 4 text 9"},
            {[&](IWarningListener& l) { l.PostWarning(preformatted, sqlState); },
             "PostWarning(exception 22012 final text [] 3 4 text 9, sql 42P01)", "42P01 final text [] 3 4 text 9"},
            {[&](IWarningListener& l) { l.PostWarning(keyedError, Kadro::Support::DIAG_01004); },
             "PostWarning(exception 42000 Key [a,b] 7 8 key, diag 01004)", "01004 Key [a,b] 7 8 key"},
            {[&](IWarningListener& l) { l.PostWarning(keyedError, sqlState); },
             "PostWarning(exception 42000 Key [a,b] 7 8 key, sql 42P01)", "42P01 Key [a,b] 7 8 key"},
        };
        for (auto const& entry : cases)
        {
            // Names the current row in failure messages, which would otherwise all point to the
            // same lines of the loop.
            SCOPED_TRACE(entry.replayed);
            // The two exception objects are shared by several rows and passed as non-const
            // references, here and below. A call that changed one of them would disturb the rows
            // after it.
            CallRecorder direct;
            entry.call(direct);
            // The oracle itself tells the calls apart.
            ASSERT_EQ(entry.replayed, direct.m_call);

            // A new replayer for each row starts with a count of zero and empty texts, so a call
            // that is never forwarded cannot pass on results left from the row before.
            Replayer replayer;
            entry.call(replayer);
            // Exactly one post is required: zero would mean that the call was swallowed, two that
            // one overload forwarded and then called another that forwards again.
            EXPECT_EQ(1, replayer.m_forwarded);
            EXPECT_EQ(entry.replayed, replayer.m_recorder.m_call);
            // The state here is the one the call names. When an exception is posted as a warning,
            // that state replaces the exception's own: 22012 posted under DIAG_01000 becomes
            // "01000 final text [] 3 4 text 9". An exception posted as an error keeps its own.
            EXPECT_EQ(entry.asException, replayer.m_asException);
        }
    }

    // Looks at the post's own accessors, which the replay test does not touch.
    TEST(ForwardingWarningListenerTest, APostTellsItsFormAndTheStateItNamed)
    {
        /// Keeps what Forward saw of the last post.
        class Inspector : public Kadro::Support::ForwardingWarningListener
        {
        public:
            // Reads as kind, form number, the SQLSTATE if one was named, and the state, for
            // example "error 0 sql 42P01 diag HY000".
            std::string m_seen;
            std::string const& GetLocale() const override { return m_locale; }
            // The test does not change the locale, so the new value is dropped.
            void SetLocale(std::string const&) override {}

        protected:
            void Forward(WarningPost const& in_post) override
            {
                // GetSQLState is asked only after HasSQLState has said yes, so a post made with a
                // DiagState shows a single state. The form is printed as its number: the calls
                // below expect 0 for a key, 1 for finished text and 2 for an exception.
                m_seen = std::string(in_post.IsError() ? "error " : "warning ") +
                         std::to_string(static_cast<int>(in_post.GetForm())) + " " +
                         (in_post.HasSQLState() ? Shown(in_post.GetSQLState()) + " " : "") + Shown(in_post.GetState());
            }

        private:
            std::string m_locale = "en-US";
        };

        Inspector inspector;
        SQLState const sqlState("42P01");
        kadro_wstring const key("Key");
        // The exception's state is a warning state on purpose. Posting it as an error below shows
        // whether the post's state comes from the exception or from the kind of call.
        ErrorException error(Kadro::Support::DIAG_01004, 1, key);
        inspector.PostError(sqlState, 1, key, -1, -1);
        // A call that names a SQLSTATE stands for the general state of its kind.
        EXPECT_EQ("error 0 sql 42P01 diag HY000", inspector.m_seen);
        inspector.PostPreformattedWarning(sqlState, 0, key, -1, -1);
        // The same SQLSTATE as before now goes with 01000 instead of HY000, because the call is a
        // warning.
        EXPECT_EQ("warning 1 sql 42P01 diag 01000", inspector.m_seen);
        inspector.PostWarning(error, Kadro::Support::DIAG_01004);
        // No SQLSTATE was named, so that part is missing, and the state is the one passed to the
        // call.
        EXPECT_EQ("warning 2 diag 01004", inspector.m_seen);
        inspector.PostError(error);
        // The post reports HY000 although the exception holds 01004. Code that needs the
        // exception's own state must therefore take it from the exception and not from GetState.
        EXPECT_EQ("error 2 diag HY000", inspector.m_seen);
    }
}
