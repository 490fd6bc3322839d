#ifndef KADRO_SUPPORT_DIRECTORYUTIL_H
#define KADRO_SUPPORT_DIRECTORYUTIL_H

#include "Support/kadro_wstring.h"

namespace Kadro
{
    namespace Support
    {
        /// Finds and keeps the directory of the loaded driver library.
        class DirectoryUtil
        {
        public:
            /// The library's directory ending in "/", or the null string when it cannot
            /// be found (the next call tries again).
            static kadro_wstring const& GetDirectoryPath();

            /// Finds this library's file by its absolute path and keeps its directory: the
            /// kernel's name of the mapping, else the loader's path as resolved while the library
            /// loaded. A relative path is never kept (it would be read against whatever the
            /// working directory is at the time of use).
            static void ReadDriverLibDirPathAndLibFileName();

            /// Keeps everything of in_path up to and including its last "/".
            static void ExtractDriverLibDirPathAndLibFileName(kadro_wstring const& in_path);
        };
    }
}

#endif
