#ifndef KADRO_SUPPORT_SHAREDLIBRARY_H
#define KADRO_SUPPORT_SHAREDLIBRARY_H

#include "Support/kadro_wstring.h"

#include <vector>

namespace Kadro
{
    namespace Support
    {
        class ILogger;

        /// A dynamic library loaded at run time, or the running process itself (null path).
        /// Owns the loader's handle. One owner at a time; no locks.
        ///
        /// A path is either absolute or a bare file name (searched by the loader in the system's
        /// library locations); a path relative to the working directory, an empty path or one
        /// holding a NUL is refused. Callers loading a library named in a file must pass an
        /// absolute path (see IsAbsolutePath).
        class SharedLibrary
        {
        public:
            /// An acceptance test for a loaded candidate; it may look up symbols in it.
            class Predicate
            {
            public:
                virtual ~Predicate() {}
                virtual bool IsAcceptable(SharedLibrary const& in_library) const = 0;
            };

            /// Loads one library; the null string opens the running process.
            /// Throws SupportException "LibLoadErr" (or "ProcessHandleError") on failure.
            SharedLibrary(kadro_wstring const& in_sharedLibraryPath, ILogger* in_log);

            /// Loads the first candidate, in list order, that loads and that the predicate accepts.
            /// Throws SupportException "LibsLoadErr" naming every candidate when none is accepted.
            SharedLibrary(std::vector<kadro_wstring> const& in_sharedLibraryPaths, Predicate const& in_predicate,
                          ILogger* in_log);

            ~SharedLibrary();

            SharedLibrary(SharedLibrary const&) = delete;
            SharedLibrary& operator=(SharedLibrary const&) = delete;

            /// The symbol's address, or null when it is missing and in_throwOnFailure is false.
            /// Throws SupportException "LibFunctLoadErr" (or "MainProcFunctLoadErr").
            void* GetSymbol(char const* in_symbol, bool in_throwOnFailure) const;

            /// The path the library was loaded from; null for the running process.
            kadro_wstring const& GetPath() const { return m_sharedLibraryPath; }

            /// Looks a symbol up in the running process.
            static void* GetSymbolFromProcess(char const* in_symbol, bool in_throwOnFailure, ILogger* in_log);

            /// True for a non-empty path that starts at the root directory.
            static bool IsAbsolutePath(kadro_wstring const& in_path);

        private:
            kadro_wstring m_sharedLibraryPath;
            void* m_handle;
        };
    }
}

#endif
