/*
 * Specialises HandleTraits for environments, connections, statements and descriptors, so that
 * template code can treat the four handle kinds alike. Map turns a raw handle into a counted
 * reference by way of the current driver, and the other members then work on the object behind it:
 * its diagnostics, the event to start and, except for environments, the application's character
 * encoding. Statements and descriptors take that encoding from their parent connection. Map has to
 * come first, since the remaining functions that use a handle take a reference to a live object.
 */
#ifndef KADRO_ODBC_CINTERFACE_DRIVERHANDLES_H
#define KADRO_ODBC_CINTERFACE_DRIVERHANDLES_H

// The handles as the exports reach them: through the driver object's maps, each lookup counting
// a use of the object for the call (HandleRef), so that a free waits for the calls under way and
// a call that begins during a free finds the handle gone.

#include "Attributes/ConnectionAttributes.h"
#include "CInterface/HandleTraits.h"
#include "Connection/Connection.h"
#include "Descriptor/Descriptor.h"
#include "Driver/Driver.h"
#include "Environment/Environment.h"
#include "Statement/Statement.h"
#include "Support/KadroAssert.h"
#include "Support/KadroThrow.h"

namespace Kadro
{
    namespace ODBC
    {
        /// The driver while one exists, else null.
        inline Driver* FindDriver()
        {
            return Driver::FindDriver();
        }

        // Has no GetAppCharEncoding, unlike the other three: the encoding belongs to a connection,
        // so template code that needs it cannot be instantiated for an environment.
        template <>
        struct HandleTraits<Environment>
        {
            // A compile-time constant, so templates can choose their code by it before there is
            // any handle.
            static constexpr bool IS_AVAILABLE = true;
            static HandleRef<Environment> Map(void* in_handle)
            {
                // The raw handle is never dereferenced here, only handed to the driver's lookup.
                // Without a driver the result is an empty reference, so callers must test it
                // before use.
                Driver* driver = FindDriver();
                return driver ? driver->UseEnvironment(in_handle) : HandleRef<Environment>();
            }
            static char const* InvalidHandleText() { return "Invalid environment handle."; }
            static DiagManager& GetDiagManager(Environment& in_handle) { return in_handle.GetDiagManager(); }
            static void StartEvent(EventHandlerHelper& io_events, Environment& in_handle)
            {
                io_events.StartEnvironmentFunction(in_handle.GetDAZEnvironment());
            }
        };

        // The connection is the source of the encoding for its statements and descriptors too, and
        // the only kind here that can tell the value kind of an attribute.
        template <>
        struct HandleTraits<Connection>
        {
            static constexpr bool IS_AVAILABLE = true;
            static HandleRef<Connection> Map(void* in_handle)
            {
                Driver* driver = FindDriver();
                return driver ? driver->UseConnection(in_handle) : HandleRef<Connection>();
            }
            static char const* InvalidHandleText() { return "Invalid connection handle."; }
            static DiagManager& GetDiagManager(Connection& in_handle) { return in_handle.GetDiagManager(); }
            static void StartEvent(EventHandlerHelper& io_events, Connection& in_handle)
            {
                io_events.StartConnectionFunction(in_handle.GetDAZConnection());
            }
            static Support::EncodingType GetAppCharEncoding(Connection& in_handle)
            {
                return in_handle.GetAppCharEncoding();
            }

            /// The value kind of a connection attribute, known or custom; HY092 "InvalidAttrIdent"
            /// with the attribute's number for any other.
            static Support::AttributeType GetConnectAttributeType(Connection& in_handle, SQLINTEGER in_attribute)
            {
                // Known attributes are looked up first, so a custom attribute with the same number
                // cannot change the kind of a known one.
                if (ConnectionAttributesInfo::s_instance.IsConnectionAttribute(in_attribute))
                    return ConnectionAttributesInfo::s_instance.GetAttributeType(in_attribute);
                // The cast gives null when the attributes object is absent or of another class.
                // Custom attributes are then skipped and the number is reported as invalid.
                ConnectionAttributes* attributes = dynamic_cast<ConnectionAttributes*>(in_handle.GetAttributes());
                if (attributes && attributes->IsCustomAttribute(in_attribute))
                    return attributes->GetCustomAttributeType(in_attribute);
                // Builds a list of one element, the number in decimal, for the message text:
                // attribute 30002 is passed as "30002". Raising is the only way out from here, as
                // no value is returned after it.
                std::vector<Support::kadro_wstring> parameters(1, Support::kadro_wstring(std::to_string(in_attribute)));
                KDRAISE(Support::ErrorException, Support::DIAG_INVALID_ATTR_OPT_IDENT, Support::ODBC_ERROR,
                        "InvalidAttrIdent", parameters);
            }
        };

        /// A statement of the driver's maps.
        inline HandleRef<Statement> FindStatement(void* in_handle)
        {
            // The driver is fetched once and tested, so the lookup runs on the same pointer that
            // was checked. With no driver the reference is empty.
            Driver* driver = FindDriver();
            return driver ? driver->UseStatement(in_handle) : HandleRef<Statement>();
        }

        /// A descriptor of either descriptor map: explicit application descriptors and the
        /// implicit descriptors of the statements.
        inline HandleRef<Descriptor> FindDescriptor(void* in_handle)
        {
            // One lookup serves both kinds of descriptor, so the caller does not need to know
            // which kind a handle is.
            Driver* driver = FindDriver();
            return driver ? driver->UseDescriptor(in_handle) : HandleRef<Descriptor>();
        }

        // Goes through FindStatement, so that code outside the traits can look up a statement in
        // the same way.
        template <>
        struct HandleTraits<Statement>
        {
            static constexpr bool IS_AVAILABLE = true;
            static HandleRef<Statement> Map(void* in_handle) { return FindStatement(in_handle); }
            static char const* InvalidHandleText() { return "Invalid statement handle."; }
            static DiagManager& GetDiagManager(Statement& in_handle) { return in_handle.GetDiagManager(); }
            static void StartEvent(EventHandlerHelper& io_events, Statement& in_handle)
            {
                // Passes the pointer form of the statement object, whereas the environment and
                // connection traits pass what their plain getters return.
                io_events.StartStatementFunction(in_handle.GetDAZStatementPtr());
            }
            static Support::EncodingType GetAppCharEncoding(Statement& in_handle)
            {
                // The encoding is read from the parent at each call, so statements of one
                // connection share its setting. The parent is dereferenced unchecked and must
                // exist as long as the statement is in use.
                return in_handle.GetParentConnection()->GetAppCharEncoding();
            }
        };

        // A descriptor has its own diagnostics but borrows both its event and its encoding from
        // the parent connection.
        template <>
        struct HandleTraits<Descriptor>
        {
            static constexpr bool IS_AVAILABLE = true;
            static HandleRef<Descriptor> Map(void* in_handle) { return FindDescriptor(in_handle); }
            static char const* InvalidHandleText() { return "Invalid descriptor handle."; }
            static DiagManager& GetDiagManager(Descriptor& in_handle) { return in_handle.GetDiagManager(); }
            /// A descriptor's functions raise the event of its parent connection.
            static void StartEvent(EventHandlerHelper& io_events, Descriptor& in_handle)
            {
                Connection* connection = in_handle.GetParentConnection();
                // The next line dereferences the connection, so a descriptor must have its parent
                // set before a function on it starts.
                KD_ASSERT(connection);
                io_events.StartConnectionFunction(connection->GetDAZConnection());
            }
            static Support::EncodingType GetAppCharEncoding(Descriptor& in_handle)
            {
                // Relies on the same parent connection as StartEvent, for explicit and implicit
                // descriptors alike.
                return in_handle.GetParentConnection()->GetAppCharEncoding();
            }
        };
    }
}

#endif
