#ifndef KADRO_ODBC_CINTERFACE_PENDINGHANDLES_H
#define KADRO_ODBC_CINTERFACE_PENDINGHANDLES_H

// Handle kinds whose objects are not linked in yet: every lookup of one finds nothing, so
// their exports answer as for a handle that is not in the maps.

#include "CInterface/HandleTraits.h"
#include "Support/AttributeData.h"
#include "Support/EncodingType.h"
#include "Support/KadroAssert.h"

namespace Kadro
{
    namespace ODBC
    {
        class Statement;
        class Descriptor;
        class Environment;
        class Connection;

        template <>
        struct HandleTraits<Statement>
        {
            static constexpr bool IS_AVAILABLE = false;
            static Statement* Map(void*) { return nullptr; }
            static char const* InvalidHandleText() { return "Invalid statement handle."; }
            static DiagManager& GetDiagManager(Statement&) { KD_ABORT("no statement handle can be found"); }
            static void StartEvent(EventHandlerHelper&, Statement&) {}
        };

        template <>
        struct HandleTraits<Descriptor>
        {
            static constexpr bool IS_AVAILABLE = false;
            static Descriptor* Map(void*) { return nullptr; }
            static char const* InvalidHandleText() { return "Invalid descriptor handle."; }
            static DiagManager& GetDiagManager(Descriptor&) { KD_ABORT("no descriptor handle can be found"); }
            static void StartEvent(EventHandlerHelper&, Descriptor&) {}
        };

        // The driver object and its environments and connections are being built beside this
        // layer; until they are linked in, no environment or connection handle is found.
        template <>
        struct HandleTraits<Environment>
        {
            static constexpr bool IS_AVAILABLE = false;
            static Environment* Map(void*) { return nullptr; }
            static char const* InvalidHandleText() { return "Invalid environment handle."; }
            static DiagManager& GetDiagManager(Environment&) { KD_ABORT("no environment handle can be found"); }
            static void StartEvent(EventHandlerHelper&, Environment&) {}
        };

        template <>
        struct HandleTraits<Connection>
        {
            static constexpr bool IS_AVAILABLE = false;
            static Connection* Map(void*) { return nullptr; }
            static char const* InvalidHandleText() { return "Invalid connection handle."; }
            static DiagManager& GetDiagManager(Connection&) { KD_ABORT("no connection handle can be found"); }
            static void StartEvent(EventHandlerHelper&, Connection&) {}
            static Support::EncodingType GetAppCharEncoding(Connection&) { return Support::ENC_UTF_8; }
            static Support::AttributeType GetConnectAttributeType(Connection&, SQLINTEGER)
            {
                return Support::ATTR_POINTER;
            }
        };
    }
}

#endif
