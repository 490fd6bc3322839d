#ifndef KADRO_ODBC_ATTRIBUTES_ISTATEMENTCONTEXT_H
#define KADRO_ODBC_ATTRIBUTES_ISTATEMENTCONTEXT_H

#include <cstdint>

namespace Kadro
{
    namespace Support
    {
        class ILogger;
    }

    namespace DAZ
    {
        class IStatement;
    }

    namespace ODBC
    {
        class ConnectionAttributes;
        class DiagManager;
        class IConnectionContext;

        /// What the statement attribute store needs of its statement handle: the data store
        /// statement, the diagnostics, the connection, the asynchronous switch and the four current
        /// descriptors. The statement handle implements it; tests give their own.
        class IStatementContext
        {
        public:
            enum DescriptorKind
            {
                ARD,
                APD,
                IRD,
                IPD
            };

            /// What an application-descriptor handle names, seen from this statement.
            enum AppDescriptorMatch
            {
                /// No live application descriptor has this handle.
                NOT_AN_APP_DESCRIPTOR,
                /// This statement's own implicit descriptor of the kind asked for.
                OWN_IMPLICIT,
                /// An implicit descriptor of another statement, or of the other kind.
                OTHER_IMPLICIT,
                /// An explicit descriptor allocated on this statement's connection.
                EXPLICIT_SAME_CONNECTION,
                /// An explicit descriptor of another connection.
                EXPLICIT_OTHER_CONNECTION
            };

            virtual DAZ::IStatement& GetDAZStatement() = 0;
            virtual DiagManager& GetDiagManager() = 0;
            /// May be null.
            virtual Support::ILogger* GetLog() = 0;
            virtual IConnectionContext& GetConnection() = 0;
            virtual ConnectionAttributes& GetConnectionAttributes() = 0;
            /// The connection's default query timeout; 0 for none.
            virtual uint64_t GetDefaultQueryTimeout() = 0;

            /// The switch the task frame reads, written under the statement's own mutex.
            virtual void SetAsyncEnabled(bool in_enabled) = 0;

            /// The current descriptor of the kind reads or writes one header field.
            virtual void GetDescHeaderField(DescriptorKind in_kind, int in_field, void* out_value,
                                            int* out_stringLength) = 0;
            virtual void SetDescHeaderField(DescriptorKind in_kind, int in_field, void* in_value) = 0;
            /// The handle of the current descriptor of the kind.
            virtual void* GetDescHandle(DescriptorKind in_kind) = 0;

            virtual AppDescriptorMatch FindAppDescriptor(DescriptorKind in_kind, void* in_handle) = 0;
            /// Makes the descriptor current (ARD or APD); a null handle makes the statement's own
            /// implicit descriptor current again.
            virtual void UseAppDescriptor(DescriptorKind in_kind, void* in_handle) = 0;

        protected:
            ~IStatementContext() {}
        };
    }
}

#endif
