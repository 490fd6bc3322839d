#ifndef KADRO_DRIVERSUPPORT_DSDIRECTORYUTILS_H
#define KADRO_DRIVERSUPPORT_DSDIRECTORYUTILS_H

#include "Support/kadro_wstring.h"

#include <string>

namespace Kadro
{
    namespace DriverSupport
    {
        /// Finds and keeps the directory of the driver library.
        class DSDirectoryUtils
        {
        public:
            /// The absolute directory of the library, ending in "/"; the null string when it
            /// cannot be found (the next call tries again). Never a path relative to the working
            /// directory, whatever name the library was loaded under.
            static Support::kadro_wstring const& GetDirectoryPath();

            /// The absolute file of a loaded object from the loader's name for it and an address
            /// inside it: the name itself when absolute, else the file mapped at the address.
            /// Empty when neither gives an absolute path.
            static std::string ResolveLoadedFile(char const* in_loaderName, void const* in_address);
        };
    }
}

#endif
