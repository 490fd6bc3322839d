// Binary files over standard library streams.

#include "Support/BinaryFile.h"

#include "Support/AutoPtr.h"
#include "Support/ErrorException.h"
#include "Support/ErrorText.h"
#include "Support/FileSystemUtils.h"
#include "Support/ICUUtils.h"
#include "Support/ILogger.h"
#include "Support/KadroAssert.h"
#include "Support/KadroThrow.h"
#include "Support/NumberConverter.h"
#include "Support/ProductException.h"
#include "Support/SupportException.h"
#include "Tools/KadroTrace.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace Kadro
{
    namespace Support
    {
        namespace
        {
            // Both names go into log lines and into the parameters of raised errors.
            char const* const BF_NAMESPACE = "Kadro::Support";
            char const* const BF_CLASS = "BinaryFile";

            // Declared apart from its definition because GCC does not accept the attribute in this
            // position on a definition. It makes the compiler check the arguments from the second
            // on against the format string.
            std::string BinaryFileFormat(char const* in_format, ...) __attribute__((format(printf, 1, 2)));

            // Formats in two passes: the first only measures, the second writes into a string of
            // the right size. With "fd %d" and 12 the length is 5, the string grows to 6 to hold
            // the terminating null, and is then cut back to 5. A negative length, meaning a
            // formatting error, gives an empty string.
            std::string BinaryFileFormat(char const* in_format, ...)
            {
                va_list args;
                va_start(args, in_format);
                va_list copy;
                // A va_list cannot be read twice, so the measuring pass uses up a copy and the
                // writing pass gets the original.
                va_copy(copy, args);
                int length = vsnprintf(nullptr, 0, in_format, copy);
                va_end(copy);
                std::string text;
                if (length > 0)
                {
                    text.resize(static_cast<size_t>(length) + 1);
                    vsnprintf(&text[0], text.size(), in_format, args);
                    text.resize(static_cast<size_t>(length));
                }
                va_end(args);
                return text;
            }

            // Error parameters are passed as strings, so sizes and offsets are converted here
            // first.
            kadro_wstring BinaryFileNumber(long long in_value)
            {
                return NumberConverter::ConvertInt64ToWString(in_value);
            }

            // Logging must never make a failure worse: whatever it raises is dropped.
            void BinaryFileSwallowLoggingFailure(ILogger* in_log, char const* in_namespace, char const* in_className,
                                                 char const* in_operation)
            {
                try
                {
                    if (in_log)
                        ErrorException::LogCurrentException(*in_log, in_namespace, in_className, in_operation);
                    if (kadro_trace_mode)
                    {
                        try
                        {
                            // Rethrows the current exception just to find out its type: an
                            // ErrorException is traced with its details, anything else is dropped
                            // by the inner handler. With no exception in flight this statement
                            // would end the process.
                            throw;
                        }
                        catch (ErrorException const& e)
                        {
                            Impl::TraceError(in_operation, __FILE__, __LINE__, e);
                        }
                        catch (...)
                        {
                        }
                    }
                }
                catch (...)
                {
                    KD_TRACE(1, "Exception thrown during EXCEPTION_LOG_SWALLOW_EXCEPTIONS.");
                }
            }

            // open(2) flags matching the standard library's mode strings. Files that may be
            // created or written are never reached through a symbolic link.
            int BinaryFileOpenFlags(FileOpenMode in_mode)
            {
                int flags = O_CLOEXEC;
                switch (in_mode)
                {
                case OPENMODE_READONLY:
                    // Returns early so that O_NOFOLLOW is not added: a file that is only read may
                    // be named by a symbolic link.
                    return flags | O_RDONLY;
                case OPENMODE_WRITE_NEW:
                    flags |= O_WRONLY | O_CREAT | O_TRUNC;
                    break;
                case OPENMODE_APPEND:
                    flags |= O_WRONLY | O_CREAT | O_APPEND;
                    break;
                case OPENMODE_READWRITE:
                    // Has no O_CREAT, so opening a file that does not exist fails with ENOENT
                    // instead of making an empty one.
                    flags |= O_RDWR;
                    break;
                case OPENMODE_READWRITE_NEW:
                case OPENMODE_SWAP:
                    flags |= O_RDWR | O_CREAT | O_TRUNC;
                    break;
                case OPENMODE_READAPPEND:
                    flags |= O_RDWR | O_CREAT | O_APPEND;
                    break;
                }
                // With O_NOFOLLOW, open fails with ELOOP when the last component of the path is a
                // symbolic link.
                return flags | O_NOFOLLOW;
            }

            // SEEK_END is the default branch, so a value other than the three standard ones would
            // also be shown under that name. Seek and Extend pass only those three.
            char const* BinaryFileWhenceName(int in_whence)
            {
                switch (in_whence)
                {
                case SEEK_SET:
                    return "SEEK_SET";
                case SEEK_CUR:
                    return "SEEK_CUR";
                default:
                    return "SEEK_END";
                }
            }
        }

        // The result is kept in m_isOpenedForWrite, where Flush uses it to skip read-only files.
        bool BinaryFile::IsOpenedForWrite(FileOpenMode in_mode)
        {
            switch (in_mode)
            {
            case OPENMODE_READONLY:
                return false;
            case OPENMODE_WRITE_NEW:
            case OPENMODE_APPEND:
            case OPENMODE_READWRITE:
            case OPENMODE_READWRITE_NEW:
            case OPENMODE_READAPPEND:
            case OPENMODE_SWAP:
                return true;
            }
            // Reached only by a value outside the listed modes. The switch has no default, which
            // lets the compiler warn when a new mode is left out.
            KD_ABORT("Invalid enum value %ld", static_cast<long>(in_mode));
        }

        // This form of the name is for messages and logs. System calls take the one from
        // NameNarrow.
        std::string BinaryFile::NameUtf8() const
        {
            return m_fileName.GetAsAnsiString(ENC_UTF_8);
        }

        // Gives the name in the default narrow encoding, as passed to open and unlink. Creating
        // and deleting must use the same form, or unlink could look for a different name than the
        // one created.
        std::string BinaryFile::NameNarrow() const
        {
            return m_fileName.GetAsAnsiString(ICUUtils::GetDefaultAnsiEncoding());
        }

        // Writes one finished line to the trace and, if the log level admits errors, to the log.
        // It does not let a logging exception out, so callers can go on to clean up or to raise
        // their own error. A null in_log is allowed.
        void BinaryFile::WriteErrorLine(ILogger* in_log, char const* in_namespace, char const* in_className,
                                        char const* in_operation, std::string const& in_line)
        {
            try
            {
                // The line is passed as an argument to "%s" and not as the format, because it
                // contains file names, and a name may include a percent sign.
                if (kadro_trace_mode)
                    Impl::TraceError(in_operation, __FILE__, __LINE__, "%s", in_line.c_str());
                if (in_log && in_log->GetLogLevel() >= LOG_ERROR)
                    in_log->LogError(in_namespace, in_className, in_operation, "%s", in_line.c_str());
            }
            catch (...)
            {
                BinaryFileSwallowLoggingFailure(in_log, in_namespace, in_className, in_operation);
            }
        }

        // Turns one failure into either an exception or a log line, depending on in_mode. In throw
        // mode nothing is logged here. In the other mode the call returns, so callers must follow
        // it with their own failure value, such as -1 or false.
        void BinaryFile::Report(ErrorMode in_mode, ILogger* in_log, char const* in_namespace, char const* in_className,
                                char const* in_operation, char const* in_key,
                                std::vector<kadro_wstring> const& in_parameters, std::string const& in_line)
        {
            if (ERRORMODE_THROW == in_mode)
            {
                KDTHROW(ProductException(LocalizableDiagnostic(SUPPORT_ERROR, kadro_wstring(in_key), in_parameters)));
            }
            WriteErrorLine(in_log, in_namespace, in_className, in_operation, in_line);
        }

        // Applies the error mode of this object. DoRWParamChecks calls Report directly instead,
        // because it takes the mode from the file it is given.
        void BinaryFile::Fail(char const* in_operation, char const* in_key,
                              std::vector<kadro_wstring> const& in_parameters, std::string const& in_line) const
        {
            Report(m_errorMode, m_log, BF_NAMESPACE, BF_CLASS, in_operation, in_key, in_parameters, in_line);
        }

        void BinaryFile::FailNotOpen(char const* in_operation) const
        {
            Fail(in_operation, "BinaryFileNotOpen",
                 {kadro_wstring(BF_NAMESPACE), kadro_wstring(BF_CLASS), kadro_wstring(in_operation), m_fileName},
                 BinaryFileFormat("File \"%s\" is not open!", NameUtf8().c_str()));
        }

        // Opens a descriptor first, wraps it in a stream, then checks what was opened. With
        // in_throwOnFailure false, a failed open or check leaves an object without a stream, so
        // the caller has to ask IsOpen. That flag governs the constructor only: later operations
        // follow m_errorMode, which starts as ERRORMODE_RETURN_ERROR until SetErrorMode changes
        // it.
        BinaryFile::BinaryFile(kadro_wstring const& in_filename, FileOpenMode in_mode, ILogger* in_log,
                               bool in_throwOnFailure) :
            m_isOpenedForWrite(IsOpenedForWrite(in_mode)),
            m_fileName(in_filename), m_file(nullptr), m_log(in_log), m_errorMode(ERRORMODE_RETURN_ERROR),
            m_shouldDeleteOnClose(OPENMODE_SWAP == in_mode), m_suppressRoutineLogging(false)
        {
            char const* modeName = FileUtils::GetModeName(in_mode);
            KD_TRACE(3, "opening file \"%s\" with openmode=%s", NameUtf8().c_str(), modeName);
            try
            {
                if (m_log && m_log->GetLogLevel() >= LOG_DEBUG)
                    m_log->LogDebug(BF_NAMESPACE, BF_CLASS, "BinaryFile", "opening file \"%s\" with openmode=%s",
                                    NameUtf8().c_str(), modeName);
            }
            catch (...)
            {
                BinaryFileSwallowLoggingFailure(m_log, BF_NAMESPACE, BF_CLASS, "BinaryFile");
            }

            // An empty name throws even when in_throwOnFailure is false.
            if (m_fileName.IsEmpty())
            {
                KDTHROW(ProductException(kadro_wstring("InvalidFileName")));
            }
            // Room for three mode characters and the terminating null.
            char modeString[4];
            FileUtils::GetModeString(in_mode, modeString);
            // The directory is made before the open, since O_CREAT creates the file but not its
            // parent directories. Reading creates nothing, so it skips this step.
            if (OPENMODE_READONLY != in_mode)
                FileSystemUtils::CreateFileDirectory(m_fileName);

            // open(2) instead of fopen: created files are 0600 and links are not followed.
            int fd = open(NameNarrow().c_str(), BinaryFileOpenFlags(in_mode), 0600);
            FILE* stream = nullptr;
            // Keeps errno from the call that failed, because close and the code that builds the
            // message may overwrite it.
            int error = 0;
            if (fd < 0)
            {
                error = errno;
            }
            else
            {
                stream = fdopen(fd, modeString);
                if (!stream)
                {
                    error = errno;
                    // When fdopen fails the descriptor still belongs to this code and must be
                    // closed here. Once fdopen succeeds, fclose on the stream closes both.
                    close(fd);
                }
            }
            if (!stream)
            {
                std::string errorText = kadro_strerror(error);
                if (in_throwOnFailure)
                {
                    KDTHROW(ProductException(
                        LocalizableDiagnostic(SUPPORT_ERROR, kadro_wstring("CannotOpenFile"),
                                              std::vector<kadro_wstring>{m_fileName, kadro_wstring(errorText)})));
                }
                WriteErrorLine(
                    m_log, BF_NAMESPACE, BF_CLASS, "BinaryFile",
                    BinaryFileFormat("Failed to open file \"%s\": %s", NameUtf8().c_str(), errorText.c_str()));
                return;
            }
            m_file = stream;

            // The name must not be a directory.
            AutoPtr<ProductException> failure;
            // open(2) accepts a directory for reading, so a successful read-only open does not
            // prove that the name is a file. The check uses the open descriptor and not the name,
            // so it describes exactly what was opened.
            int descriptor = fileno(m_file);
            if (descriptor < 0)
            {
                std::string errorText = kadro_strerror(errno);
                WriteErrorLine(
                    m_log, BF_NAMESPACE, BF_CLASS, "BinaryFile",
                    BinaryFileFormat("fileno() failed on \"%s\": %s", NameUtf8().c_str(), errorText.c_str()));
                failure.Attach(new ProductException(LocalizableDiagnostic(
                    SUPPORT_ERROR, kadro_wstring("IOErrorWContext"),
                    std::vector<kadro_wstring>{m_fileName, kadro_wstring("fileno"), kadro_wstring(errorText)})));
            }
            else
            {
                struct stat status;
                if (0 != fstat(descriptor, &status))
                {
                    std::string errorText = kadro_strerror(errno);
                    WriteErrorLine(m_log, "", "", "IsDirectory",
                                   BinaryFileFormat("fstat failed on fd %d (file \"%s\"): %s", descriptor,
                                                    NameUtf8().c_str(), errorText.c_str()));
                    failure.Attach(new ProductException(LocalizableDiagnostic(
                        SUPPORT_ERROR, kadro_wstring("CannotOpenFile"),
                        std::vector<kadro_wstring>{m_fileName, kadro_wstring("fstat() failed: " + errorText)})));
                }
                else if (S_ISDIR(status.st_mode))
                {
                    failure.Attach(new ProductException(LocalizableDiagnostic(
                        SUPPORT_ERROR, kadro_wstring("CannotOpenFileIsDir"), std::vector<kadro_wstring>{m_fileName})));
                }
            }
            // The branches above only record the failure. Cleanup and the choice between throwing
            // and logging are made once, here.
            if (!failure.IsNull())
            {
                // The stream is closed before any throw, because the destructor does not run for
                // an object whose constructor throws.
                fclose(m_file);
                m_file = nullptr;
                if (in_throwOnFailure)
                {
                    KD_TRACE(1, "Rethrowing current exception");
                    KDTHROW(ProductException(*failure));
                }
                std::string message = failure->ToString().GetAsAnsiString(ENC_UTF_8);
                WriteErrorLine(m_log, BF_NAMESPACE, BF_CLASS, "BinaryFile",
                               BinaryFileFormat("Failed to open file \"%s\": %s", NameUtf8().c_str(), message.c_str()));
                return;
            }

            fcntl(descriptor, F_SETFD, FD_CLOEXEC);
            if (OPENMODE_SWAP == in_mode)
            {
                // DoDelete does nothing while the flag is set, so it is lowered for this one call.
                // The name then disappears at once while the open stream stays usable, and the
                // system frees the space when the last descriptor closes, even if the process
                // dies. Raising the flag again stops later calls from unlinking a new file that
                // has taken the same name.
                m_shouldDeleteOnClose = false;
                DoDelete();
                m_shouldDeleteOnClose = true;
            }
        }

        // Closing a swap file here also gives up its storage, as its name was unlinked in the
        // constructor.
        BinaryFile::~BinaryFile()
        {
            Close();
        }

        bool BinaryFile::IsOpen()
        {
            return nullptr != m_file;
        }

        IFile::ErrorMode BinaryFile::GetErrorMode() const
        {
            return m_errorMode;
        }

        kadro_wstring const& BinaryFile::GetName() const
        {
            return m_fileName;
        }

        // Decides how later failures that go through Fail are reported. Flush on a closed file,
        // GetSize when fstat fails, and GetFD when fileno fails throw in both modes.
        void BinaryFile::SetErrorMode(ErrorMode in_mode)
        {
            // Report treats every value other than ERRORMODE_THROW as a request to log and return,
            // so an unknown value is rejected here instead of silently taking that meaning.
            if (ERRORMODE_RETURN_ERROR != in_mode && ERRORMODE_THROW != in_mode)
            {
                KDTHROW(InvalidArgumentException(SupportError(KD_ERR_INVALID_ARG),
                                                 LocalizableStringVecBuilder(2)
                                                     .AddParameter(std::string("PlatformAbstraction/BinaryFile"))
                                                     .AddParameter(NumberConverter::ConvertInt32ToWString(__LINE__))
                                                     .GetParameters()));
            }
            m_errorMode = in_mode;
        }

        // Silences the per-call messages of Read and Write. Errors are still reported, and there
        // is no call here that turns the messages back on.
        void BinaryFile::SuppressRoutineLogging()
        {
            m_suppressRoutineLogging = true;
        }

        // Hands buffered bytes to the system; it does not call fsync, so it does not wait for them
        // to reach the disk. Its failures are thrown whatever the error mode, which lets Extend
        // and TruncateAtCurrent call it without checking a result.
        void BinaryFile::Flush()
        {
            if (!m_file)
            {
                KDTHROW(ProductException(LocalizableDiagnostic(
                    SUPPORT_ERROR, kadro_wstring("BinaryFileNotOpen"),
                    std::vector<kadro_wstring>{kadro_wstring(BF_NAMESPACE), kadro_wstring(BF_CLASS),
                                               kadro_wstring("Flush"), m_fileName})));
            }
            if (!m_isOpenedForWrite)
            {
                KD_TRACE(2, "No need to flush read-only file...");
                return;
            }
            if (0 != fflush(m_file))
            {
                // The text is taken before clearerr and the logging, either of which could disturb
                // errno. Clearing the error flag keeps this failure from being seen again by a
                // later ferror test.
                std::string errorText = kadro_strerror(errno);
                clearerr(m_file);
                WriteErrorLine(m_log, BF_NAMESPACE, BF_CLASS, "Flush",
                               BinaryFileFormat("fflush failed on \"%s\": %s", NameUtf8().c_str(), errorText.c_str()));
                KDTHROW(ProductException(LocalizableDiagnostic(
                    SUPPORT_ERROR, kadro_wstring("IOErrorWContext"),
                    std::vector<kadro_wstring>{m_fileName, kadro_wstring("fflush"), kadro_wstring(errorText)})));
            }
        }

        // Switches the open stream to another mode on the same name. If open(2) fails, the old
        // stream stays open in its old mode. If freopen fails, the old stream is gone and IsOpen
        // returns false.
        bool BinaryFile::ReOpen(FileOpenMode in_mode)
        {
            if (!m_file)
            {
                FailNotOpen("ReOpen");
                return false;
            }
            // The name of a swap file is already unlinked, so opening it again would fail or reach
            // a different file.
            if (m_shouldDeleteOnClose)
            {
                Fail("ReOpen", "BinaryFileReOpenSwapFile", {m_fileName},
                     BinaryFileFormat("m_shouldDeleteOnClose on \"%s\"", NameUtf8().c_str()));
                return false;
            }
            char modeString[4];
            FileUtils::GetModeString(in_mode, modeString);

            // The name is opened as any new file is (0600, no link followed) and the stream then
            // reopened on exactly that file, so that the name cannot be swapped in between.
            int fd = open(NameNarrow().c_str(), BinaryFileOpenFlags(in_mode), 0600);
            FILE* newHandle = nullptr;
            int error = 0;
            if (fd < 0)
            {
                error = errno;
            }
            else
            {
                // On Linux, this path leads to the file behind fd, whatever its name points to by
                // now. If fd is 7, freopen is given "/proc/self/fd/7".
                std::string path = "/proc/self/fd/" + std::to_string(fd);
                newHandle = freopen(path.c_str(), modeString, m_file);
                // Saved before close(fd), which may change errno. The descriptor has to stay open
                // until freopen returns, as the path is valid only that long; afterwards the
                // stream has its own.
                error = errno;
                close(fd);
                if (!newHandle)
                {
                    // freopen has closed the old stream already.
                    m_file = nullptr;
                }
            }
            if (!newHandle)
            {
                std::string errorText = kadro_strerror(error);
                Fail("ReOpen", "FreopenFailed", {m_fileName, kadro_wstring(modeString), kadro_wstring(errorText)},
                     BinaryFileFormat("freopen(\"%s\", \"%s\") failed: %s", NameUtf8().c_str(), modeString,
                                      errorText.c_str()));
                return false;
            }
            KD_ASSERT(newHandle == m_file);
            // The stream's descriptor was opened by freopen and not by the open call above, so
            // O_CLOEXEC does not carry over and the flag is set separately.
            fcntl(fileno(m_file), F_SETFD, FD_CLOEXEC);
            // Changed only after success, so that after a failed open(2) the flag still matches
            // the old stream.
            m_isOpenedForWrite = IsOpenedForWrite(in_mode);
            return true;
        }

        // Checks the arguments for Read and Write in the order buffer, size, open state. True
        // means no error, but not that there is work to do: size 0 also returns true, even for a
        // closed file, and callers must then stop before touching the stream. A null buffer fails
        // even with size 0, because it is tested first.
        bool BinaryFile::DoRWParamChecks(IFile& in_file, ILogger* in_log, void const* in_buffer, int64_t in_size,
                                         bool in_isForRead, bool in_suppressRoutineLogging, char const* in_nameSpace,
                                         char const* in_className)
        {
            char const* operation = in_isForRead ? "Read" : "Write";
            std::string name = in_file.GetName().GetAsAnsiString(ENC_UTF_8);
            if (!in_suppressRoutineLogging)
            {
                KD_TRACE(1, "Caller is %s::%s", in_nameSpace, in_className);
                // The character completes the parameter name: 'o' prints "io_buffer" for a read,
                // 'n' prints "in_buffer" for a write.
                KD_TRACE(4, "i%c_buffer=%p in_size=%lld on \"%s\"", in_isForRead ? 'o' : 'n', in_buffer,
                         static_cast<long long>(in_size), name.c_str());
                try
                {
                    if (in_log && in_log->GetLogLevel() >= LOG_TRACE)
                        in_log->LogTrace(in_nameSpace, in_className, operation, "i%c_buffer=%p in_size=%lld on \"%s\"",
                                         in_isForRead ? 'o' : 'n', in_buffer, static_cast<long long>(in_size),
                                         name.c_str());
                }
                catch (...)
                {
                    BinaryFileSwallowLoggingFailure(in_log, in_nameSpace, in_className, operation);
                }
            }
            // The mode comes from the file passed in, so the failure is reported as that file's
            // owner has chosen.
            ErrorMode mode = in_file.GetErrorMode();
            if (!in_buffer)
            {
                Report(mode, in_log, in_nameSpace, in_className, operation, "BinaryFileRWNullBuffer",
                       {kadro_wstring(in_nameSpace), kadro_wstring(in_className), kadro_wstring(operation),
                        in_file.GetName()},
                       BinaryFileFormat("!in_buffer on \"%s\"", name.c_str()));
                return false;
            }
            if (in_size <= 0)
            {
                std::string line =
                    BinaryFileFormat("in_size(%lld) <= 0 on \"%s\"", static_cast<long long>(in_size), name.c_str());
                if (0 == in_size)
                {
                    // A zero size is logged as an error line but does not throw, even in throw
                    // mode.
                    WriteErrorLine(in_log, in_nameSpace, in_className, operation, line);
                    return true;
                }
                Report(mode, in_log, in_nameSpace, in_className, operation, "BinaryFileNegSize",
                       {kadro_wstring(in_nameSpace), kadro_wstring(in_className), kadro_wstring(operation),
                        in_file.GetName(), BinaryFileNumber(in_size)},
                       line);
                return false;
            }
            if (!in_file.IsOpen())
            {
                Report(mode, in_log, in_nameSpace, in_className, operation, "BinaryFileNotOpen",
                       {kadro_wstring(in_nameSpace), kadro_wstring(in_className), kadro_wstring(operation),
                        in_file.GetName()},
                       BinaryFileFormat("File \"%s\" is not open!", name.c_str()));
                return false;
            }
            return true;
        }

        // Returns -1 if the checks fail, otherwise the number of bytes read. A short count without
        // an error means end of file: with 10 bytes left, a request for 64 returns 10 and the next
        // returns 0. After a read error in return-error mode the partial count comes back too, so
        // only the log tells the two cases apart.
        int64_t BinaryFile::Read(void* io_buffer, int64_t in_size)
        {
            if (!DoRWParamChecks(*this, m_log, io_buffer, in_size, true, m_suppressRoutineLogging, BF_NAMESPACE,
                                 BF_CLASS))
                return -1;
            if (0 == in_size)
                return 0;
            size_t count = fread(io_buffer, 1, static_cast<size_t>(in_size), m_file);
            if (count < static_cast<size_t>(in_size))
            {
                if (ferror(m_file))
                {
                    std::string errorText = kadro_strerror(errno);
                    clearerr(m_file);
                    Fail("Read", "BinaryFileRWError",
                         {kadro_wstring("Read"), BinaryFileNumber(in_size), m_fileName, kadro_wstring(errorText)},
                         BinaryFileFormat("fread(%llu) returned %lld on \"%s\": %s",
                                          static_cast<unsigned long long>(in_size), static_cast<long long>(count),
                                          NameUtf8().c_str(), errorText.c_str()));
                    return static_cast<int64_t>(count);
                }
                KD_ASSERT(feof(m_file));
                // Clears the end-of-file flag so that a later Read tries the file again, for
                // example after it has grown.
                clearerr(m_file);
                if (!m_suppressRoutineLogging)
                    KD_TRACE(4, "EOF on \"%s\"", NameUtf8().c_str());
            }
            if (!m_suppressRoutineLogging)
                KD_TRACE(3, "ret=%lld on \"%s\"", static_cast<long long>(count), NameUtf8().c_str());
            return static_cast<int64_t>(count);
        }

        // Returns -1 if the checks fail, otherwise the number of bytes accepted. A full count
        // means the stream took the data, perhaps only into its buffer, so an error such as a full
        // disk may first appear in Flush. In return-error mode a count below in_size signals the
        // failure.
        int64_t BinaryFile::Write(void const* in_buffer, int64_t in_size)
        {
            if (!DoRWParamChecks(*this, m_log, in_buffer, in_size, false, m_suppressRoutineLogging, BF_NAMESPACE,
                                 BF_CLASS))
                return -1;
            if (0 == in_size)
                return 0;
            size_t count = fwrite(in_buffer, 1, static_cast<size_t>(in_size), m_file);
            if (count < static_cast<size_t>(in_size))
            {
                KD_ASSERT(ferror(m_file));
                std::string errorText = kadro_strerror(errno);
                clearerr(m_file);
                Fail("Write", "BinaryFileRWError",
                     {kadro_wstring("Write"), BinaryFileNumber(in_size), m_fileName, kadro_wstring(errorText)},
                     BinaryFileFormat("fwrite(%llu) returned %lld on \"%s\": %s",
                                      static_cast<unsigned long long>(in_size), static_cast<long long>(count),
                                      NameUtf8().c_str(), errorText.c_str()));
                return static_cast<int64_t>(count);
            }
            if (!m_suppressRoutineLogging)
                KD_TRACE(3, "ret=%lld on \"%s\"", static_cast<long long>(count), NameUtf8().c_str());
            return static_cast<int64_t>(count);
        }

        // Needs an open stream; Seek and Extend check m_file before calling. in_caller appears in
        // the error as the failed operation, so the message names the public method and not this
        // helper.
        bool BinaryFile::SeekTo(int64_t in_offset, int in_whence, char const* in_caller)
        {
            if (0 == fseeko(m_file, static_cast<off_t>(in_offset), in_whence))
                return true;
            std::string errorText = kadro_strerror(errno);
            clearerr(m_file);
            Fail(in_caller, "BinaryFileSeekError",
                 {kadro_wstring(in_caller), m_fileName, BinaryFileNumber(in_offset),
                  kadro_wstring(BinaryFileWhenceName(in_whence)), kadro_wstring(errorText)},
                 BinaryFileFormat("fseeko(% lld, %s) on \"%s\" failed: %s", static_cast<long long>(in_offset),
                                  BinaryFileWhenceName(in_whence), NameUtf8().c_str(), errorText.c_str()));
            return false;
        }

        // Returns the new absolute position, or -1 after a failure. From position 100, forward 10
        // gives 110 and backward 10 gives 90. From the end the offset is added as it stands, so -4
        // on a 100-byte file gives 96.
        int64_t BinaryFile::Seek(int64_t in_offset, SeekDirection in_direction)
        {
            if (!m_file)
            {
                FailNotOpen("Seek");
                return -1;
            }
            int64_t offset = in_offset;
            int whence = SEEK_SET;
            switch (in_direction)
            {
            case DIRECTION_FORWARD:
                whence = SEEK_CUR;
                break;
            case DIRECTION_BACKWARD:
                // The smallest 64-bit value has no positive counterpart, and negating it would be
                // signed overflow, which is undefined. It has to be caught before the negation
                // below.
                if (INT64_MIN == in_offset)
                {
                    Fail("Seek", "BinaryFileSeekCannotNegateINT64MIN",
                         {kadro_wstring("Kadro::Support::BinaryFile"), BinaryFileNumber(INT64_MIN)},
                         BinaryFileFormat("BinaryFile::Seek( %lld, DIRECTION_BACKWARD) (called on file \"%s\") is "
                                          "not supported, as the negation of %lld is not a valid kadro_int64",
                                          static_cast<long long>(in_offset), NameUtf8().c_str(),
                                          static_cast<long long>(in_offset)));
                    return -1;
                }
                offset = -in_offset;
                whence = SEEK_CUR;
                break;
            case DIRECTION_FROM_START:
                whence = SEEK_SET;
                break;
            case DIRECTION_FROM_END:
                whence = SEEK_END;
                break;
            default:
                KD_ABORT("Invalid enum value %ld", static_cast<long>(in_direction));
            }
            if (!SeekTo(offset, whence, "Seek"))
                return -1;
            return GetPosition();
        }

        // ftello counts bytes still in the stream's buffer, so the position is right without a
        // Flush.
        int64_t BinaryFile::GetPosition()
        {
            if (!m_file)
            {
                FailNotOpen("GetPosition");
                return -1;
            }
            off_t position = ftello(m_file);
            if (position < 0)
            {
                std::string errorText = kadro_strerror(errno);
                clearerr(m_file);
                Fail("GetPosition", "BinaryFileGetPosError", {m_fileName, kadro_wstring(errorText)},
                     BinaryFileFormat("ftello() failed on \"%s\": %s", NameUtf8().c_str(), errorText.c_str()));
                return -1;
            }
            return static_cast<int64_t>(position);
        }

        // Sets the length through the descriptor, beneath the stream's buffer. Callers flush
        // first, or buffered bytes could be written later and alter the file again. Growing fills
        // the new part with zero bytes, and the file position does not move.
        bool BinaryFile::Truncate(int64_t in_size, char const* in_caller)
        {
            int descriptor = GetFD();
            if (descriptor >= 0 && 0 == ftruncate(descriptor, static_cast<off_t>(in_size)))
                return true;
            std::string errorText = kadro_strerror(errno);
            std::string name = NameUtf8();
            Fail(in_caller, "BinaryFileFTruncateError",
                 {kadro_wstring(name), BinaryFileNumber(in_size), kadro_wstring(in_caller), kadro_wstring(errorText)},
                 BinaryFileFormat("ftruncate(%lld) (called by %s) failed on \"%s\": %s",
                                  static_cast<long long>(in_size), in_caller, name.c_str(), errorText.c_str()));
            return false;
        }

        // Grows the file to a total of in_size bytes and does not add in_size to it. For a file of
        // 100 bytes, 4096 makes it 4096 long, 100 changes nothing and 50 is refused with -1, since
        // this method does not shrink. On success the position is at the start of the file; after
        // a refusal for size it is left at the end.
        int64_t BinaryFile::Extend(int64_t in_size)
        {
            if (in_size < 0)
            {
                Fail("Extend", "BinaryFileNegSize",
                     {kadro_wstring(BF_NAMESPACE), kadro_wstring(BF_CLASS), kadro_wstring("Extend"), m_fileName,
                      BinaryFileNumber(in_size)},
                     BinaryFileFormat("in_size = %lld < 0 on \"%s\"", static_cast<long long>(in_size),
                                      NameUtf8().c_str()));
                return -1;
            }
            if (!m_file)
            {
                FailNotOpen("Extend");
                return -1;
            }
            // Pending writes go out first, so that the size measured next and the later ftruncate
            // both see them.
            Flush();
            if (!SeekTo(0, SEEK_END, "Extend"))
                return -1;
            int64_t size = GetPosition();
            if (size < 0)
                return -1;
            if (in_size < size)
            {
                Fail("Extend", "BinaryFileExtendTooSmall",
                     {kadro_wstring("Kadro::Support::BinaryFile"), BinaryFileNumber(in_size), m_fileName,
                      BinaryFileNumber(size)},
                     BinaryFileFormat("in_size(%lld) < size(%lld) for file \"%s\"", static_cast<long long>(in_size),
                                      static_cast<long long>(size), NameUtf8().c_str()));
                return -1;
            }
            if (!SeekTo(0, SEEK_SET, "Extend"))
                return -1;
            if (in_size != size && !Truncate(in_size, "Extend"))
                return -1;
            return in_size;
        }

        // Cuts the file off at the current position; bytes before it stay. The flush must come
        // before the cut, or bytes still in the buffer could be written past the new end.
        void BinaryFile::TruncateAtCurrent()
        {
            KD_ASSERT(IsOpen());
            Flush();
            ExceptionEnabler enabler(*this);
            Truncate(GetPosition(), "TruncateAtCurrent");
        }

        void BinaryFile::Clear()
        {
            ExceptionEnabler enabler(*this);
            // Moving to the start makes the current position 0, so the truncation below empties
            // the file and leaves the stream ready at its beginning.
            Seek(0, DIRECTION_FROM_START);
            TruncateAtCurrent();
        }

        // Asks the system for the size, so the position does not move. Bytes still in the stream's
        // buffer are not counted until they are flushed.
        int64_t BinaryFile::GetSize()
        {
            if (!m_file)
            {
                FailNotOpen("GetSize");
                return -1;
            }
            int descriptor = GetFD();
            struct stat status;
            if (0 != fstat(descriptor, &status))
            {
                std::string errorText = kadro_strerror(errno);
                KDTHROW(ProductException(
                    LocalizableDiagnostic(SUPPORT_ERROR, kadro_wstring("BinaryFileGetSizeError"),
                                          std::vector<kadro_wstring>{m_fileName, kadro_wstring(errorText)})));
            }
            return static_cast<int64_t>(status.st_size);
        }

        // The descriptor still belongs to the stream: callers must not close it, and it is invalid
        // after Close. Anything done through it bypasses the stream's buffer. Returns -1 for a
        // closed file in return-error mode.
        int BinaryFile::GetFD() const
        {
            if (!m_file)
            {
                FailNotOpen("GetFD");
                return -1;
            }
            int descriptor = fileno(m_file);
            if (descriptor < 0)
            {
                std::string errorText = kadro_strerror(errno);
                WriteErrorLine(
                    m_log, BF_NAMESPACE, BF_CLASS, "GetFD",
                    BinaryFileFormat("fileno() failed on \"%s\": %s", NameUtf8().c_str(), errorText.c_str()));
                KDTHROW(ProductException(LocalizableDiagnostic(
                    SUPPORT_ERROR, kadro_wstring("IOErrorWContext"),
                    std::vector<kadro_wstring>{m_fileName, kadro_wstring("fileno"), kadro_wstring(errorText)})));
            }
            return descriptor;
        }

        // May be called repeatedly, as the destructor does after an explicit Close or Delete.
        // Clearing m_file prevents a second fclose on the same stream and makes later operations
        // report that the file is not open.
        void BinaryFile::Close()
        {
            if (!m_file)
                return;
            KD_TRACE(2, "Closing file \"%s\"", NameUtf8().c_str());
            fclose(m_file);
            m_file = nullptr;
        }

        // Removes the name only and leaves the stream alone. A failure is logged, not thrown, in
        // both error modes.
        void BinaryFile::DoDelete()
        {
            // A set flag means the name was already given up in the constructor, so whatever bears
            // it now is not this file.
            if (m_shouldDeleteOnClose)
                return;
            try
            {
                if (0 != unlink(NameNarrow().c_str()))
                {
                    std::string errorText = kadro_strerror(errno);
                    WriteErrorLine(
                        m_log, "", "", "DoDelete",
                        BinaryFileFormat("unlink(\"%s\") failed: %s", NameUtf8().c_str(), errorText.c_str()));
                }
            }
            catch (...)
            {
                BinaryFileSwallowLoggingFailure(m_log, "", "", "DoDelete");
            }
        }

        void BinaryFile::Delete()
        {
            // The name goes first, while the file is still open; POSIX allows this, and the
            // contents last until Close. For a swap file only the Close has an effect.
            DoDelete();
            Close();
        }
    }
}
