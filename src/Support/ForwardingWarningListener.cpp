/*
 * Turns the many posting overloads of a warning listener into one value, a WarningPost, and hands
 * it to Forward. A post can then be replayed on another listener with PostTo, or made into an
 * exception with ToErrorException, without the receiver of the post handling each overload. A post
 * keeps pointers to the arguments of the posting call instead of copies, so it can be used only
 * while those arguments live. Its form tells which fields are meaningful, and the state comes in
 * two kinds, DiagState or SQLState, which the templates here serve with one body.
 */
#include "Support/ForwardingWarningListener.h"

#include "Support/ErrorException.h"

#include <string>

namespace Kadro
{
    namespace Support
    {
        // An SQLState, when given, overrides in_state: m_state then becomes DIAG_GENERAL_ERROR for
        // an error and DIAG_01000 for a warning. For example, in_isError false with
        // DIAG_GENERAL_ERROR and a non-null in_sqlState still yields DIAG_01000. The other fields
        // start as null, zero or -1, and each factory fills in just those its form uses.
        WarningPost::WarningPost(bool in_isError, Form in_form, DiagState in_state, SQLState const* in_sqlState) :
            m_isError(in_isError), m_form(in_form),
            m_state((nullptr == in_sqlState) ? in_state : (in_isError ? DIAG_GENERAL_ERROR : DIAG_01000)),
            m_sqlState(in_sqlState), m_componentOrNative(0), m_keyOrText(nullptr), m_parameters(nullptr), m_row(-1),
            m_column(-1), m_exception(nullptr)
        {
        }

        // Stores the addresses of the key and the parameters, so both must outlive the post. A
        // null in_parameters means that the poster gave no list; an empty vector is a different
        // case and is replayed through the overload that takes a list.
        WarningPost WarningPost::Keyed(bool in_isError, DiagState in_state, SQLState const* in_sqlState,
                                       int in_componentId, kadro_wstring const& in_key,
                                       std::vector<kadro_wstring> const* in_parameters, int64_t in_row,
                                       int32_t in_column)
        {
            WarningPost post(in_isError, FORM_KEYED, in_state, in_sqlState);
            post.m_componentOrNative = in_componentId;
            post.m_keyOrText = &in_key;
            post.m_parameters = in_parameters;
            post.m_row = in_row;
            post.m_column = in_column;
            return post;
        }

        // Reuses the fields of the keyed form: m_componentOrNative holds the native error code and
        // m_keyOrText the finished text. Code that reads either field must therefore look at
        // m_form first.
        WarningPost WarningPost::Preformatted(bool in_isError, DiagState in_state, SQLState const* in_sqlState,
                                              int in_nativeError, kadro_wstring const& in_text, int64_t in_row,
                                              int32_t in_column)
        {
            WarningPost post(in_isError, FORM_PREFORMATTED, in_state, in_sqlState);
            post.m_componentOrNative = in_nativeError;
            post.m_keyOrText = &in_text;
            post.m_row = in_row;
            post.m_column = in_column;
            return post;
        }

        // Row and column stay -1 in the post, because the exception carries its own. The exception
        // is held by non-const pointer, since the listener's overloads are given it as a
        // modifiable reference.
        WarningPost WarningPost::Exception(bool in_isError, ErrorException& in_error, DiagState in_state,
                                           SQLState const* in_sqlState)
        {
            WarningPost post(in_isError, FORM_EXCEPTION, in_state, in_sqlState);
            post.m_exception = &in_error;
            return post;
        }

        namespace
        {
            /// A keyed diagnostic posted as an exception's (both state kinds).
            template <class TState>
            ErrorException KeyedException(TState const& in_state, int in_componentId, kadro_wstring const& in_key,
                                          std::vector<kadro_wstring> const* in_parameters, int64_t in_row,
                                          int32_t in_column)
            {
                // The list is dereferenced only after the null test, as a keyed post without
                // parameters carries a null pointer here.
                return (nullptr != in_parameters)
                           ? ErrorException(in_state, in_componentId, in_key, *in_parameters, in_row, in_column)
                           : ErrorException(in_state, in_componentId, in_key, in_row, in_column);
            }

            /// A keyed exception's diagnostic under another state; a diagnostic state keeps its
            /// nested parameters whole.
            ErrorException RestatedKeyed(DiagState in_state, ErrorException const& in_error)
            {
                return ErrorException(in_state, in_error.GetDiagnostic(), in_error.GetRowNumber(),
                                      in_error.GetColumnNumber());
            }

            // Passes the component id, key and parameters one by one, where the DiagState overload
            // passes the whole diagnostic. The type of the state alone selects between the two, so
            // ToErrorExceptionAs can call either under the same name.
            ErrorException RestatedKeyed(SQLState const& in_state, ErrorException const& in_error)
            {
                return ErrorException(in_state, in_error.GetComponentId(), in_error.GetMessageKeyOrText(),
                                      in_error.GetMessageParams(), in_error.GetRowNumber(), in_error.GetColumnNumber());
            }
        }

        // TState selects the listener's DiagState or SQLState overloads at compile time, so a post
        // reaches the target through the same kind of overload it came in by.
        template <class TState>
        void WarningPost::PostToAs(IWarningListener& in_listener, TState const& in_state) const
        {
            switch (m_form)
            {
            case FORM_KEYED:
                // Keeps the distinction between no list and a list, even an empty one, so that the
                // target sees the overload the poster called.
                if (nullptr != m_parameters)
                {
                    m_isError ? in_listener.PostError(in_state, m_componentOrNative, *m_keyOrText, *m_parameters, m_row,
                                                      m_column)
                              : in_listener.PostWarning(in_state, m_componentOrNative, *m_keyOrText, *m_parameters,
                                                        m_row, m_column);
                    return;
                }
                m_isError ? in_listener.PostError(in_state, m_componentOrNative, *m_keyOrText, m_row, m_column)
                          : in_listener.PostWarning(in_state, m_componentOrNative, *m_keyOrText, m_row, m_column);
                return;
            case FORM_PREFORMATTED:
                m_isError
                    ? in_listener.PostPreformattedError(in_state, m_componentOrNative, *m_keyOrText, m_row, m_column)
                    : in_listener.PostPreformattedWarning(in_state, m_componentOrNative, *m_keyOrText, m_row, m_column);
                return;
            case FORM_EXCEPTION:
                // An error made from an exception goes out with no separate state, so in_state is
                // unused for it. A warning has to pass in_state, because the poster chose that
                // state apart from the exception.
                m_isError ? in_listener.PostError(*m_exception) : in_listener.PostWarning(*m_exception, in_state);
                return;
            }
        }

        // Mirrors PostToAs form by form, but builds an exception instead of calling a listener. A
        // new form has to be added to both switches.
        template <class TState>
        ErrorException WarningPost::ToErrorExceptionAs(TState const& in_state) const
        {
            switch (m_form)
            {
            case FORM_KEYED:
                return KeyedException(in_state, m_componentOrNative, *m_keyOrText, m_parameters, m_row, m_column);
            case FORM_PREFORMATTED:
                // The leading true accompanies text that is already formatted; the preformatted
                // warning case further down passes it too.
                return ErrorException(true, in_state, m_componentOrNative, *m_keyOrText, m_row, m_column);
            case FORM_EXCEPTION:
            default:
                // The code after the switch dereferences m_exception, which only the exception
                // factory sets, so the keyed and preformatted forms must return before this point.
                break;
            }
            // An error keeps the state of its own exception and in_state is ignored, just as
            // PostToAs does for the same form.
            if (m_isError)
            {
                return *m_exception;
            }
            // A warning made from an exception: its diagnostic under the state it was posted with.
            if (m_exception->HasPreformattedMessage())
            {
                // This call belongs behind the HasPreformattedMessage test, since it passes null
                // as its first argument; a keyed exception goes to RestatedKeyed instead.
                return ErrorException(true, in_state, m_exception->GetNativeErrorCode(nullptr, std::string()),
                                      m_exception->GetMessageKeyOrText(), m_exception->GetRowNumber(),
                                      m_exception->GetColumnNumber());
            }
            return RestatedKeyed(in_state, *m_exception);
        }

        // HasSQLState guards the dereference of m_sqlState, which is null for posts made with a
        // DiagState. Both arms must stay void for the conditional to compile.
        void WarningPost::PostTo(IWarningListener& in_listener) const
        {
            HasSQLState() ? PostToAs(in_listener, *m_sqlState) : PostToAs(in_listener, m_state);
        }

        // Chooses the state exactly as PostTo does, so throwing a post and replaying it agree on
        // the state used.
        ErrorException WarningPost::ToErrorException() const
        {
            return HasSQLState() ? ToErrorExceptionAs(*m_sqlState) : ToErrorExceptionAs(m_state);
        }

        // The post points into the caller's key and vector, so an implementation of Forward that
        // wants to keep the diagnostic beyond this call must convert it, not store the post.
        void ForwardingWarningListener::PostError(DiagState in_state, int in_componentId, kadro_wstring const& in_key,
                                                  std::vector<kadro_wstring> const& in_parameters, int64_t in_row,
                                                  int32_t in_column)
        {
            Forward(
                WarningPost::Keyed(true, in_state, nullptr, in_componentId, in_key, &in_parameters, in_row, in_column));
        }

        // The null list makes PostTo choose the target's overload without parameters.
        void ForwardingWarningListener::PostError(DiagState in_state, int in_componentId, kadro_wstring const& in_key,
                                                  int64_t in_row, int32_t in_column)
        {
            Forward(WarningPost::Keyed(true, in_state, nullptr, in_componentId, in_key, nullptr, in_row, in_column));
        }

        // in_state is a by-value parameter, and the post holds its address. That address is dead
        // once this method returns, which is a second reason why a post must not be kept.
        void ForwardingWarningListener::PostError(SQLState in_state, int in_componentId, kadro_wstring const& in_key,
                                                  std::vector<kadro_wstring> const& in_parameters, int64_t in_row,
                                                  int32_t in_column)
        {
            Forward(WarningPost::Keyed(true, DIAG_GENERAL_ERROR, &in_state, in_componentId, in_key, &in_parameters,
                                       in_row, in_column));
        }

        // DIAG_GENERAL_ERROR merely fills the DiagState argument; the constructor would set the
        // same value for any error that has an SQLState.
        void ForwardingWarningListener::PostError(SQLState in_state, int in_componentId, kadro_wstring const& in_key,
                                                  int64_t in_row, int32_t in_column)
        {
            Forward(WarningPost::Keyed(true, DIAG_GENERAL_ERROR, &in_state, in_componentId, in_key, nullptr, in_row,
                                       in_column));
        }

        // The state given here is never reported: for an error in the exception form, both PostTo
        // and ToErrorException rely on the exception alone.
        void ForwardingWarningListener::PostError(ErrorException& in_error)
        {
            Forward(WarningPost::Exception(true, in_error, DIAG_GENERAL_ERROR, nullptr));
        }

        void ForwardingWarningListener::PostPreformattedError(DiagState in_state, int in_nativeError,
                                                              kadro_wstring const& in_text, int64_t in_row,
                                                              int32_t in_column)
        {
            Forward(WarningPost::Preformatted(true, in_state, nullptr, in_nativeError, in_text, in_row, in_column));
        }

        // On replay the non-null SQLState leads PostToAs to the target's SQLState overload of
        // PostPreformattedError.
        void ForwardingWarningListener::PostPreformattedError(SQLState in_state, int in_nativeError,
                                                              kadro_wstring const& in_text, int64_t in_row,
                                                              int32_t in_column)
        {
            Forward(WarningPost::Preformatted(true, DIAG_GENERAL_ERROR, &in_state, in_nativeError, in_text, in_row,
                                              in_column));
        }

        void ForwardingWarningListener::PostPreformattedWarning(DiagState in_state, int in_nativeError,
                                                                kadro_wstring const& in_text, int64_t in_row,
                                                                int32_t in_column)
        {
            Forward(WarningPost::Preformatted(false, in_state, nullptr, in_nativeError, in_text, in_row, in_column));
        }

        // For a warning the companion state is DIAG_01000, in place of the DIAG_GENERAL_ERROR used
        // by the error overloads, which matches what the constructor derives.
        void ForwardingWarningListener::PostPreformattedWarning(SQLState in_state, int in_nativeError,
                                                                kadro_wstring const& in_text, int64_t in_row,
                                                                int32_t in_column)
        {
            Forward(
                WarningPost::Preformatted(false, DIAG_01000, &in_state, in_nativeError, in_text, in_row, in_column));
        }

        void ForwardingWarningListener::PostWarning(DiagState in_state, int in_componentId, kadro_wstring const& in_key,
                                                    int64_t in_row, int32_t in_column)
        {
            Forward(WarningPost::Keyed(false, in_state, nullptr, in_componentId, in_key, nullptr, in_row, in_column));
        }

        // Follows the SQLState rule of the error overloads: the address of the local in_state is
        // good until Forward returns.
        void ForwardingWarningListener::PostWarning(SQLState in_state, int in_componentId, kadro_wstring const& in_key,
                                                    int64_t in_row, int32_t in_column)
        {
            Forward(
                WarningPost::Keyed(false, DIAG_01000, &in_state, in_componentId, in_key, nullptr, in_row, in_column));
        }

        void ForwardingWarningListener::PostWarning(DiagState in_state, int in_componentId, kadro_wstring const& in_key,
                                                    std::vector<kadro_wstring> const& in_parameters, int64_t in_row,
                                                    int32_t in_column)
        {
            Forward(WarningPost::Keyed(false, in_state, nullptr, in_componentId, in_key, &in_parameters, in_row,
                                       in_column));
        }

        void ForwardingWarningListener::PostWarning(SQLState in_state, int in_componentId, kadro_wstring const& in_key,
                                                    std::vector<kadro_wstring> const& in_parameters, int64_t in_row,
                                                    int32_t in_column)
        {
            Forward(WarningPost::Keyed(false, DIAG_01000, &in_state, in_componentId, in_key, &in_parameters, in_row,
                                       in_column));
        }

        // Here the state matters, unlike in PostError for an exception: it replaces the
        // exception's own state when the warning is replayed or converted.
        void ForwardingWarningListener::PostWarning(ErrorException& in_error, DiagState in_state)
        {
            Forward(WarningPost::Exception(false, in_error, in_state, nullptr));
        }

        // The restated warning goes through the SQLState overload of RestatedKeyed if its message
        // is keyed.
        void ForwardingWarningListener::PostWarning(ErrorException& in_error, SQLState in_state)
        {
            Forward(WarningPost::Exception(false, in_error, DIAG_01000, &in_state));
        }
    }
}
