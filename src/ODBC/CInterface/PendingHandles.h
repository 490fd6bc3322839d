#ifndef KADRO_ODBC_CINTERFACE_PENDINGHANDLES_H
#define KADRO_ODBC_CINTERFACE_PENDINGHANDLES_H

// The statement and descriptor functions are not built yet: their exports find no handle and
// answer as for a handle that is not in the maps. (Allocating, freeing and the diagnostics of
// statements and descriptors go through their connection and the driver's maps directly.)

#include "CInterface/HandleTraits.h"
#include "Support/KadroAssert.h"

namespace Kadro
{
    namespace ODBC
    {
        class Statement;
        class Descriptor;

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

    }
}

#endif
