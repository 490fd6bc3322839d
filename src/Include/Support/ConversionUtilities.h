#ifndef KADRO_SUPPORT_CONVERSIONUTILITIES_H
#define KADRO_SUPPORT_CONVERSIONUTILITIES_H

namespace Kadro
{
    namespace Support
    {
        class ConversionUtilities
        {
        public:
            /// Set once at start-up of the ODBC layer, read afterwards. True selects the correctly
            /// rounded kadro_strtod, false the fast parser atod.
            static bool s_UseStdlibStrtod;
        };
    }
}

#endif
