/*
 * Opens a shared library through the dl functions and hands out the addresses of its symbols: a
 * constructor ends with an open handle or throws, and the destructor closes that handle. Both
 * constructors load through TryLoadSharedLibrary, which reports a failure as a null handle with a
 * text, so that the list constructor can go on to its next candidate. A null path means the
 * running process, both for loading and for the choice of error code. Log and trace output goes
 * through ReportLibraryEvent, which keeps its own exceptions from changing the outcome of a load.
 */
#include "Support/SharedLibrary.h"

#include "Support/ErrorException.h"
#include "Support/ILogger.h"
#include "Support/KadroThrow.h"

#include "Tools/KadroTrace.h"

#include <dlfcn.h>

#include <string>

namespace Kadro
{
    namespace Support
    {
        namespace
        {
            char const* const s_sharedLibraryNamespace = "Kadro::Support";
            char const* const s_sharedLibraryClass = "SharedLibrary";

            std::string SharedLibraryTraceText(kadro_wstring const& in_text)
            {
                return in_text.IsNull() ? std::string("(process)") : in_text.GetAsAnsiString(ENC_UTF_8);
            }

            // Paths in messages: quotes doubled, the whole in quotes, so that a path with blanks,
            // commas or quotes stays readable in a list.
            kadro_wstring EscapeLibraryPath(kadro_wstring const& in_path)
            {
                KD_TRACE(3, "%s", SharedLibraryTraceText(in_path).c_str());
                // A null path is turned into an empty string, so the process appears in a message
                // as an empty pair of quotes.
                kadro_wstring escaped(in_path.IsNull() ? kadro_wstring("") : in_path);
                // The inner quotes are doubled before the outer ones are added, or the outer ones
                // would be doubled too: a"b becomes a""b and then "a""b".
                escaped.Replace(kadro_wstring("\""), kadro_wstring("\"\""));
                escaped = kadro_wstring("\"") + escaped + kadro_wstring("\"");
                KD_TRACE(3, "%s", SharedLibraryTraceText(escaped).c_str());
                return escaped;
            }

            std::string LoaderErrorText()
            {
                // dlerror clears the text it returns, so a failure can be asked for its reason
                // once; a second call would give "unknown error". The text is copied because later
                // dl calls may overwrite the loader's buffer.
                char const* text = dlerror();
                return (nullptr == text) ? std::string("unknown error") : std::string(text);
            }

            // A bare file name goes to the loader's search of the system library locations and an
            // absolute path is taken as it is; anything that would be resolved against the
            // working directory (or is empty, which the loader takes as the process) is refused.
            bool IsAcceptableLibraryPath(kadro_wstring const& in_path, std::string const& in_narrowPath,
                                         std::string& out_error)
            {
                if (in_path.IsEmpty())
                {
                    out_error = "empty library path refused";
                    return false;
                }
                // dlopen reads up to the first NUL, so a longer path with a NUL inside would load
                // something other than what the messages show. The second test catches a path that
                // converts to nothing and makes the read of the first character below valid.
                if (std::string::npos != in_narrowPath.find('\0') || in_narrowPath.empty())
                {
                    out_error = "library path holding a NUL character refused";
                    return false;
                }
                // "libx.so" has no slash and passes, "/opt/libx.so" starts with one and passes,
                // while "./libx.so" and "lib/libx.so" are refused.
                if (('/' != in_narrowPath[0]) && (std::string::npos != in_narrowPath.find('/')))
                {
                    out_error = "relative library path refused; give an absolute path";
                    return false;
                }
                return true;
            }

            // A refused path and a failed load both give null with the reason in out_error. A
            // handle that is returned belongs to the caller, who must close it with dlclose.
            void* TryLoadSharedLibrary(kadro_wstring const& in_path, std::string& out_error)
            {
                out_error.clear();
                // The process has no path to check, so this case is settled before the path test,
                // which refuses an empty path.
                if (in_path.IsNull())
                {
                    void* handle = dlopen(nullptr, RTLD_LAZY);
                    if (nullptr == handle)
                    {
                        out_error = LoaderErrorText();
                    }
                    return handle;
                }
                std::string narrowPath = in_path.GetAsAnsiString(kadro_wstring::s_appCharEncoding);
                if (!IsAcceptableLibraryPath(in_path, narrowPath, out_error))
                {
                    return nullptr;
                }
                // With RTLD_LAZY functions are bound at their first call, so one that can't be
                // resolved need not show up as a load failure here.
                void* handle = dlopen(narrowPath.c_str(), RTLD_LAZY);
                if (nullptr == handle)
                {
                    out_error = LoaderErrorText();
                }
                return handle;
            }

            // A report that fails must not turn a loaded library into a failure.
            template <typename Report>
            void ReportLibraryEvent(ILogger* in_log, char const* in_functionName, Report const& in_report)
            {
                // The list constructor reports while it may hold an open handle. An exception let
                // out of here would leave a constructor whose object then gets no destructor call,
                // and the handle would stay open.
                try
                {
                    in_report();
                }
                catch (...)
                {
                    // The log may be the very thing that failed, so writing to it again can throw
                    // again. In that case the trace is skipped too and the inner handler ends the
                    // matter.
                    try
                    {
                        if (nullptr != in_log)
                        {
                            ErrorException::LogCurrentException(*in_log, s_sharedLibraryNamespace, s_sharedLibraryClass,
                                                                in_functionName);
                        }
                        std::string text = ErrorException::GetCurrentExceptionMessage().GetAsAnsiString(ENC_UTF_8);
                        Impl::TraceError(in_functionName, __FILE__, __LINE__, "%s", text.c_str());
                    }
                    catch (...)
                    {
                    }
                }
            }
        }

        // The constructor throws only when there is no handle, so a failure leaves nothing to
        // close. in_log may be null.
        SharedLibrary::SharedLibrary(kadro_wstring const& in_sharedLibraryPath, ILogger* in_log) :
            m_sharedLibraryPath(in_sharedLibraryPath), m_handle(nullptr)
        {
            std::string error;
            m_handle = TryLoadSharedLibrary(m_sharedLibraryPath, error);
            if (nullptr == m_handle)
            {
                // There is no path to name for the process, so its message names the call instead.
                if (m_sharedLibraryPath.IsNull())
                {
                    KDTHROW(SupportException(SupportError(KD_ERR_PROCESS_HANDLE),
                                             KDN_LOCALIZABLE_STRING_VEC2(std::string("dlopen"), error)));
                }
                KDTHROW(SupportException(SupportError(KD_ERR_LIB_LOAD),
                                         KDN_LOCALIZABLE_STRING_VEC2(EscapeLibraryPath(m_sharedLibraryPath), error)));
            }

            ReportLibraryEvent(in_log, s_sharedLibraryClass,
                               [&]()
                               {
                                   std::string path = EscapeLibraryPath(m_sharedLibraryPath).GetAsAnsiString(ENC_UTF_8);
                                   KD_TRACE(3, "%s has been loaded", path.c_str());
                                   if ((nullptr != in_log) && (in_log->GetLogLevel() >= LOG_DEBUG))
                                   {
                                       in_log->LogDebug(s_sharedLibraryNamespace, s_sharedLibraryClass,
                                                        s_sharedLibraryClass, "%s has been loaded", path.c_str());
                                   }
                               });
        }

        // The first candidate that loads and satisfies the predicate is kept, and later ones are
        // not tried. With A not loadable, B rejected and C accepted, the object holds C and the
        // notes on A and B are dropped; were C rejected too, the exception would list all three.
        SharedLibrary::SharedLibrary(std::vector<kadro_wstring> const& in_sharedLibraryPaths,
                                     Predicate const& in_predicate, ILogger* in_log) :
            m_handle(nullptr)
        {
            KD_ASSERT(!in_sharedLibraryPaths.empty());

            std::vector<kadro_wstring> failures;
            for (kadro_wstring const& candidate : in_sharedLibraryPaths)
            {
                std::string error;
                void* handle = TryLoadSharedLibrary(candidate, error);
                if (nullptr != handle)
                {
                    // Path and handle are set before the predicate runs because it receives this
                    // object and may call GetSymbol, which needs the handle for the lookup and the
                    // path for its error.
                    m_sharedLibraryPath = candidate;
                    m_handle = handle;
                    bool accepted = false;
                    try
                    {
                        accepted = in_predicate.IsAcceptable(*this);
                    }
                    catch (...)
                    {
                        // No destructor runs for an object whose constructor throws, so the handle
                        // is closed here. The predicate's exception ends the search and reaches
                        // the caller unchanged.
                        dlclose(m_handle);
                        m_handle = nullptr;
                        throw;
                    }
                    if (accepted)
                    {
                        ReportLibraryEvent(
                            in_log, s_sharedLibraryClass,
                            [&]()
                            {
                                std::string path = EscapeLibraryPath(candidate).GetAsAnsiString(ENC_UTF_8);
                                KD_TRACE(3, "%s accepted by passed-in predicate.", path.c_str());
                                if ((nullptr != in_log) && (in_log->GetLogLevel() >= LOG_DEBUG))
                                {
                                    in_log->LogDebug(s_sharedLibraryNamespace, s_sharedLibraryClass,
                                                     s_sharedLibraryClass, "%s accepted by passed-in predicate.",
                                                     path.c_str());
                                }
                            });
                        return;
                    }
                    // The handle must be closed before the next candidate replaces it. Addresses
                    // the predicate took from this library must not be used afterwards, since it
                    // may be unloaded.
                    dlclose(m_handle);
                    m_handle = nullptr;
                    ReportLibraryEvent(in_log, s_sharedLibraryClass,
                                       [&]()
                                       {
                                           std::string path = EscapeLibraryPath(candidate).GetAsAnsiString(ENC_UTF_8);
                                           KD_TRACE(2, "%s rejected by passed-in predicate.", path.c_str());
                                           if ((nullptr != in_log) && (in_log->GetLogLevel() >= LOG_WARNING))
                                           {
                                               in_log->LogWarning(s_sharedLibraryNamespace, s_sharedLibraryClass,
                                                                  s_sharedLibraryClass,
                                                                  "%s rejected by passed-in predicate.", path.c_str());
                                           }
                                       });
                }
                else
                {
                    // The loader's reason goes to the trace and the log only; the exception at the
                    // end lists paths without reasons.
                    ReportLibraryEvent(in_log, s_sharedLibraryClass,
                                       [&]()
                                       {
                                           std::string path = EscapeLibraryPath(candidate).GetAsAnsiString(ENC_UTF_8);
                                           KD_TRACE(2, "Failed to load %s: %s", path.c_str(), error.c_str());
                                           if ((nullptr != in_log) && (in_log->GetLogLevel() >= LOG_WARNING))
                                           {
                                               in_log->LogWarning(s_sharedLibraryNamespace, s_sharedLibraryClass,
                                                                  s_sharedLibraryClass, "Failed to load %s: %s",
                                                                  path.c_str(), error.c_str());
                                           }
                                       });
                }
                // Reached by candidates that did not load and by those the predicate rejected, in
                // the order they were given.
                failures.push_back(EscapeLibraryPath(candidate));
            }

            // Each rejected library was closed in its turn, so the throw leaves no handle open.
            m_sharedLibraryPath.Clear();
            KDTHROW(SupportException(SupportError(KD_ERR_LIBS_LOAD),
                                     KDN_LOCALIZABLE_STRING_VEC1(
                                         kadro_wstring::Join(failures.begin(), failures.end(), kadro_wstring(", ")))));
        }

        SharedLibrary::~SharedLibrary()
        {
            if (nullptr != m_handle)
            {
                dlclose(m_handle);
            }
        }

        // The address is good only while the library stays loaded, so it should not outlive this
        // object. A symbol whose address is null counts as not found.
        void* SharedLibrary::GetSymbol(char const* in_symbol, bool in_throwOnFailure) const
        {
            // Drops any older error, so that the text read after a failure belongs to this lookup.
            dlerror();
            // A null name never reaches dlsym; it counts as a failure, and with the error just
            // cleared its text is "unknown error".
            void* address = (nullptr == in_symbol) ? nullptr : dlsym(m_handle, in_symbol);
            if ((nullptr != address) || !in_throwOnFailure)
            {
                return address;
            }
            std::string error = LoaderErrorText();
            // A std::string must not be built from a null pointer, so a null name is reported as
            // an empty one.
            std::string symbol((nullptr == in_symbol) ? "" : in_symbol);
            if (m_sharedLibraryPath.IsNull())
            {
                KDTHROW(SupportException(SupportError(KD_ERR_LOAD_FCT_MAIN_PROC),
                                         KDN_LOCALIZABLE_STRING_VEC2(symbol, error)));
            }
            KDTHROW(
                SupportException(SupportError(KD_ERR_LIB_FCT_LOAD),
                                 KDN_LOCALIZABLE_STRING_VEC3(EscapeLibraryPath(m_sharedLibraryPath), symbol, error)));
        }

        // The temporary object closes its handle on return, which does not unload the program
        // itself, so an address within the program stays usable. in_throwOnFailure governs the
        // lookup alone: failing to open the process throws either way.
        void* SharedLibrary::GetSymbolFromProcess(char const* in_symbol, bool in_throwOnFailure, ILogger* in_log)
        {
            SharedLibrary process(kadro_wstring(), in_log);
            return process.GetSymbol(in_symbol, in_throwOnFailure);
        }

        bool SharedLibrary::IsAbsolutePath(kadro_wstring const& in_path)
        {
            // The empty test comes first so that the first unit is read only if there is one.
            // "/opt/libx.so" is absolute; "libx.so", "./libx.so" and an empty path are not.
            return !in_path.IsEmpty() && (u'/' == in_path.CodeUnitAt(0));
        }
    }
}
