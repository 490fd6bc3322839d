/*
 * Supplies helpers that keep type tests from affecting one another and make results easy to
 * compare. The scoped classes save process-wide state when constructed and put it back in their
 * destructors, so a test declares them before it changes anything. The listener receives each
 * warning or error through Forward, turns it into plain strings and appends it to m_posts, which
 * tests read directly.
 */
#ifndef KADRO_TESTS_TYPETESTSUPPORT_H
#define KADRO_TESTS_TYPETESTSUPPORT_H

// Fixtures of the type metadata tests: the process type singletons and encodings installed for
// one test and taken away again, and a warning listener that records what is posted.

#include "Support/ForwardingWarningListener.h"
#include "Support/SQLState.h"
#include "Support/SingletonWrapperT.h"
#include "Support/TypedDataWrapper/SqlCDataTypeUtilities.h"
#include "Support/TypedDataWrapper/SqlCTypeMetadataFactory.h"
#include "Support/TypedDataWrapper/SqlConverterFactory.h"
#include "Support/TypedDataWrapper/SqlDataFactory.h"
#include "Support/TypedDataWrapper/SqlDataTypeUtilities.h"
#include "Support/TypedDataWrapper/SqlTypeMetadataFactory.h"
#include "Support/UtilityFactory.h"
#include "Support/kadro_wstring.h"
#include "TypeSingletons.h"

#include <string>
#include <typeinfo>
#include <vector>

namespace TdwTest
{
    /// The dynamic type of what a smart pointer holds (typeid of a dereference written inline
    /// reads as an expression with side effects).
    template <typename Pointer>
    std::type_info const& DynamicType(Pointer const& in_pointer)
    {
        // The pointer must not be empty, as it is dereferenced here. For a class without virtual
        // functions typeid gives the static type instead.
        auto const& object = *in_pointer;
        return typeid(object);
    }

    inline std::string Narrow(const Kadro::Support::kadro_wstring& in_text)
    {
        // Asks for UTF-8 by name, so the result does not hang on the process encodings, which some
        // tests change.
        return in_text.GetAsAnsiString(Kadro::Support::ENC_UTF_8);
    }

    /// The four process encodings as they were, put back when the scope ends.
    class ScopedProcessEncodings
    {
    public:
        // Copies the values and changes nothing itself; the test sets what it needs afterwards.
        ScopedProcessEncodings() :
            m_app(Kadro::Support::kadro_wstring::s_appCharEncoding),
            m_driverManager(Kadro::Support::kadro_wstring::s_driverManagerEncoding),
            m_databaseChar(Kadro::Support::kadro_wstring::s_databaseCharEncoding),
            m_databaseWChar(Kadro::Support::kadro_wstring::s_databaseWCharEncoding)
        {
        }

        // Runs on an early return from an ASSERT and on an exception too, so a failed test does
        // not pass its encodings on to the next one.
        ~ScopedProcessEncodings()
        {
            Kadro::Support::kadro_wstring::s_appCharEncoding = m_app;
            Kadro::Support::kadro_wstring::s_driverManagerEncoding = m_driverManager;
            Kadro::Support::kadro_wstring::s_databaseCharEncoding = m_databaseChar;
            Kadro::Support::kadro_wstring::s_databaseWCharEncoding = m_databaseWChar;
        }

    private:
        Kadro::Support::EncodingType m_app;
        Kadro::Support::EncodingType m_driverManager;
        Kadro::Support::EncodingType m_databaseChar;
        Kadro::Support::EncodingType m_databaseWChar;
    };

    using KadroTest::ScopedTypeSingletons;

    /// Records every post with its kind, SQLSTATE, component (or native code), key, parameters,
    /// row and column.
    class RecordingWarningListener : public Kadro::Support::ForwardingWarningListener
    {
    public:
        struct Post
        {
            std::string kind;
            std::string sqlState;
            // Holds 0 for a posted exception, whose row and column are both -1.
            int component;
            // Holds the message text instead of a key when the post was preformatted.
            std::string key;
            std::vector<std::string> parameters;
            int64_t row;
            int32_t column;
        };

        // In the order of posting. Nothing here clears it, so a test that reuses the listener has
        // to do so itself.
        std::vector<Post> m_posts;

        const std::string& GetLocale() const override { return m_locale; }
        void SetLocale(const std::string& in_locale) override { m_locale = in_locale; }

    protected:
        void Forward(Kadro::Support::WarningPost const& in_post) override
        {
            using Kadro::Support::WarningPost;
            // A SQLSTATE given in the post wins; otherwise the text is looked up from the state
            // value.
            std::string const state = in_post.HasSQLState() ? in_post.GetSQLState().c_str() : Text(in_post.GetState());
            bool const error = in_post.IsError();
            switch (in_post.GetForm())
            {
            case WarningPost::FORM_KEYED:
                Add(error ? "error" : "warning", state, in_post.GetComponentOrNativeCode(), in_post.GetKeyOrText(),
                    in_post.GetParameters(), in_post.GetRow(), in_post.GetColumn());
                return;
            // The text is already complete, so there are no parameters to record.
            case WarningPost::FORM_PREFORMATTED:
                Add(error ? "preformatted-error" : "preformatted-warning", state, in_post.GetComponentOrNativeCode(),
                    in_post.GetKeyOrText(), nullptr, in_post.GetRow(), in_post.GetColumn());
                return;
            // An exception posted as an error is recorded without a SQLSTATE, while one posted as
            // a warning keeps it.
            case WarningPost::FORM_EXCEPTION:
                Add(error ? "exception" : "exception-warning", error ? std::string() : state, 0,
                    Kadro::Support::kadro_wstring(""), nullptr, -1, -1);
                return;
            }
        }

    private:
        static std::string Text(Kadro::Support::DiagState in_state)
        {
            const char* text = Kadro::Support::SQLState::GetSQLStateText(in_state);
            // Building a std::string from a null pointer is undefined, so a state without text
            // becomes an empty string.
            return (nullptr != text) ? text : "";
        }

        void Add(const std::string& in_kind, const std::string& in_state, int in_component,
                 const Kadro::Support::kadro_wstring& in_key,
                 const std::vector<Kadro::Support::kadro_wstring>* in_parameters, int64_t in_row, int32_t in_column)
        {
            // The values follow the order in which Post declares its fields, so the two must be
            // changed together.
            Post post{in_kind, in_state, in_component, Narrow(in_key), {}, in_row, in_column};
            // Null means the post has no parameters, and the list stays empty.
            if (nullptr != in_parameters)
            {
                for (const Kadro::Support::kadro_wstring& parameter : *in_parameters)
                {
                    post.parameters.push_back(Narrow(parameter));
                }
            }
            m_posts.push_back(post);
        }

        std::string m_locale = "en-US";
    };
}

#endif
