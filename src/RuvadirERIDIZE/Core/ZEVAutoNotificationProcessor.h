#ifndef KADRO_RUVADIRERIDIZE_CORE_ZEVAUTONOTIFICATIONPROCESSOR_H
#define KADRO_RUVADIRERIDIZE_CORE_ZEVAUTONOTIFICATIONPROCESSOR_H

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        /// The notice processor handed to the protocol client: every notice of the server becomes
        /// a general warning (01000) of the handle whose listener is registered with it.
        class AutoNotificationProcessor
        {
        public:
            /// in_listener is an IWarningListener*; the text goes to the diagnostics as the
            /// protocol client delivered it.
            static void PostLibPQWarning(void* in_listener, char const* in_message);
        };
    }
}

#endif
