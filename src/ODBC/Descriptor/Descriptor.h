#ifndef KADRO_ODBC_DESCRIPTOR_DESCRIPTOR_H
#define KADRO_ODBC_DESCRIPTOR_DESCRIPTOR_H

#include "Diagnostics/DiagManager.h"
#include "Support/IMessageSource.h"
#include "Support/kadro_wstring.h"

namespace Kadro
{
    namespace Support
    {
        class ILogger;
    }

    namespace ODBC
    {
        class Connection;

        /// A descriptor handle's object, as far as the handles around it use it: its handle value,
        /// its connection and its diagnostics.
        class Descriptor
        {
        public:
            Descriptor(void* in_handle, Support::IMessageSource& in_messageSource, Support::ILogger* in_log,
                       Connection* in_connection) :
                m_handle(in_handle),
                m_log(in_log), m_connection(in_connection),
                m_diagManager(in_messageSource, Support::kadro_wstring(""), Support::kadro_wstring(""))
            {
            }

            virtual ~Descriptor() {}

            Descriptor(Descriptor const&) = delete;
            Descriptor& operator=(Descriptor const&) = delete;

            void* GetHandle() const { return m_handle; }
            Connection* GetParentConnection() const { return m_connection; }
            DiagManager& GetDiagManager() { return m_diagManager; }
            Support::ILogger* GetLog() const { return m_log; }

            /// Allocated by the application (SQLAllocHandle with SQL_HANDLE_DESC).
            virtual bool IsExplicit() const { return false; }

        private:
            void* const m_handle;
            Support::ILogger* const m_log;
            Connection* const m_connection;
            DiagManager m_diagManager;
        };

        /// An application descriptor (ARD or APD).
        class AppDescriptor : public Descriptor
        {
        public:
            using Descriptor::Descriptor;
        };

        /// An application descriptor that the application allocated on a connection; the
        /// connection owns it.
        class ExplicitAppDescriptor : public AppDescriptor
        {
        public:
            using AppDescriptor::AppDescriptor;

            bool IsExplicit() const override { return true; }
        };
    }
}

#endif
