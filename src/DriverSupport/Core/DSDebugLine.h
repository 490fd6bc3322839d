#ifndef KADRO_DRIVERSUPPORT_CORE_DSDEBUGLINE_H
#define KADRO_DRIVERSUPPORT_CORE_DSDEBUGLINE_H

namespace Kadro
{
    namespace Support
    {
        class ILogger;
    }

    namespace DriverSupport
    {
        /// One line of the layer's own debug output: a trace line at level 3 and, when the logger
        /// is given and at Debug or Trace, a debug line in namespace "Kadro::DriverSupport".
        /// Callers pass values that are safe to show: nothing here masks.
        void DSDebugLine(Support::ILogger* in_logger, char const* in_className, char const* in_functionName,
                         char const* in_format, ...) __attribute__((format(printf, 4, 5)));

        /// "Entering function" on the trace at level 4 and, with a logger at Trace, its function
        /// entrance line.
        void DSEnterFunction(Support::ILogger* in_logger, char const* in_className, char const* in_functionName);

        /// The namespace of every line the layer logs.
        constexpr char const* DS_LOG_NAMESPACE = "Kadro::DriverSupport";
    }
}

#endif
