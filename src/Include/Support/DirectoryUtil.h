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

            /// Asks the loader for this library's file and keeps its directory.
            static void ReadDriverLibDirPathAndLibFileName();

            /// Keeps everything of in_path up to and including its last "/".
            static void ExtractDriverLibDirPathAndLibFileName(kadro_wstring const& in_path);
        };
    }
}

#endif
