#ifndef KADRO_SUPPORT_FORWARDINGWARNINGLISTENER_H
#define KADRO_SUPPORT_FORWARDINGWARNINGLISTENER_H

// A listener that handles every posting in one function: each of the thirteen posting calls
// becomes one WarningPost, which the listener keeps, looks at or hands on unchanged.

#include "Support/IWarningListener.h"

#include <cstdint>
#include <vector>

namespace Kadro
{
    namespace Support
    {
        /// One posting call with its arguments, held by reference: valid only while the call
        /// runs.
        class WarningPost
        {
        public:
            /// Keyed: a message component and key; preformatted: a native code and final text;
            /// exception: an ErrorException (for a warning, with the state to post it under).
            enum Form
            {
                FORM_KEYED,
                FORM_PREFORMATTED,
                FORM_EXCEPTION
            };

            /// A keyed posting; in_parameters is null for the calls that take none.
            static WarningPost Keyed(bool in_isError, DiagState in_state, SQLState const* in_sqlState,
                                     int in_componentId, kadro_wstring const& in_key,
                                     std::vector<kadro_wstring> const* in_parameters, int64_t in_row,
                                     int32_t in_column);
            static WarningPost Preformatted(bool in_isError, DiagState in_state, SQLState const* in_sqlState,
                                            int in_nativeError, kadro_wstring const& in_text, int64_t in_row,
                                            int32_t in_column);
            /// PostError(ErrorException&) when in_isError, else PostWarning(exception, state).
            static WarningPost Exception(bool in_isError, ErrorException& in_error, DiagState in_state,
                                         SQLState const* in_sqlState);

            bool IsError() const { return m_isError; }
            Form GetForm() const { return m_form; }
            /// Whether the call named a SQLSTATE (GetSQLState) instead of a diagnostic state
            /// (GetState); then GetState is the general state of its kind (DIAG_GENERAL_ERROR or
            /// DIAG_01000).
            bool HasSQLState() const { return nullptr != m_sqlState; }
            DiagState GetState() const { return m_state; }
            SQLState const& GetSQLState() const { return *m_sqlState; }
            /// The message component of a keyed posting, the native code of a preformatted one.
            int GetComponentOrNativeCode() const { return m_componentOrNative; }
            /// The key of a keyed posting, the text of a preformatted one.
            kadro_wstring const& GetKeyOrText() const { return *m_keyOrText; }
            /// Null for a call without parameters.
            std::vector<kadro_wstring> const* GetParameters() const { return m_parameters; }
            int64_t GetRow() const { return m_row; }
            int32_t GetColumn() const { return m_column; }
            /// The exception of the exception form.
            ErrorException& GetException() const { return *m_exception; }

            /// Makes the same call on in_listener.
            void PostTo(IWarningListener& in_listener) const;

            /// The diagnostic as an exception: the error posted, one built from the arguments as
            /// the call's own ErrorException constructor would, or for a warning made from an
            /// exception, that exception's diagnostic under the state it was posted with.
            ErrorException ToErrorException() const;

        private:
            WarningPost(bool in_isError, Form in_form, DiagState in_state, SQLState const* in_sqlState);

            /// The same for either kind of state: the overloads differ only in its type.
            template <class TState>
            void PostToAs(IWarningListener& in_listener, TState const& in_state) const;
            template <class TState>
            ErrorException ToErrorExceptionAs(TState const& in_state) const;

            bool m_isError;
            Form m_form;
            DiagState m_state;
            SQLState const* m_sqlState;
            int m_componentOrNative;
            kadro_wstring const* m_keyOrText;
            std::vector<kadro_wstring> const* m_parameters;
            int64_t m_row;
            int32_t m_column;
            ErrorException* m_exception;
        };

        /// Implements every posting call by handing one WarningPost to Forward. The locale is
        /// the deriving listener's own.
        class ForwardingWarningListener : public IWarningListener
        {
        public:
            void PostError(DiagState in_state, int in_componentId, kadro_wstring const& in_key,
                           std::vector<kadro_wstring> const& in_parameters, int64_t in_row, int32_t in_column) final;
            void PostError(DiagState in_state, int in_componentId, kadro_wstring const& in_key, int64_t in_row,
                           int32_t in_column) final;
            void PostError(SQLState in_state, int in_componentId, kadro_wstring const& in_key,
                           std::vector<kadro_wstring> const& in_parameters, int64_t in_row, int32_t in_column) final;
            void PostError(SQLState in_state, int in_componentId, kadro_wstring const& in_key, int64_t in_row,
                           int32_t in_column) final;
            void PostError(ErrorException& in_error) final;

            void PostPreformattedError(DiagState in_state, int in_nativeError, kadro_wstring const& in_text,
                                       int64_t in_row, int32_t in_column) final;
            void PostPreformattedError(SQLState in_state, int in_nativeError, kadro_wstring const& in_text,
                                       int64_t in_row, int32_t in_column) final;
            void PostPreformattedWarning(DiagState in_state, int in_nativeError, kadro_wstring const& in_text,
                                         int64_t in_row, int32_t in_column) final;
            void PostPreformattedWarning(SQLState in_state, int in_nativeError, kadro_wstring const& in_text,
                                         int64_t in_row, int32_t in_column) final;

            void PostWarning(DiagState in_state, int in_componentId, kadro_wstring const& in_key, int64_t in_row,
                             int32_t in_column) final;
            void PostWarning(SQLState in_state, int in_componentId, kadro_wstring const& in_key, int64_t in_row,
                             int32_t in_column) final;
            void PostWarning(DiagState in_state, int in_componentId, kadro_wstring const& in_key,
                             std::vector<kadro_wstring> const& in_parameters, int64_t in_row, int32_t in_column) final;
            void PostWarning(SQLState in_state, int in_componentId, kadro_wstring const& in_key,
                             std::vector<kadro_wstring> const& in_parameters, int64_t in_row, int32_t in_column) final;
            void PostWarning(ErrorException& in_error, DiagState in_state) final;
            void PostWarning(ErrorException& in_error, SQLState in_state) final;

        protected:
            /// Every posting call arrives here.
            virtual void Forward(WarningPost const& in_post) = 0;
        };
    }
}

#endif
