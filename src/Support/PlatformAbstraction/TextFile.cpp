// Line-oriented files.

#include "Support/TextFile.h"

#include "Support/ErrorException.h"
#include "Support/ErrorText.h"
#include "Support/ILogger.h"
#include "Support/KadroAssert.h"
#include "Support/KadroThrow.h"
#include "Support/NumberConverter.h"
#include "Support/ProductException.h"
#include "Tools/KadroTrace.h"

#include <cerrno>
#include <cstring>
#include <vector>

namespace Kadro
{
    namespace Support
    {
        namespace
        {
            // Wraps a file object, m_file, and adds line reading and text writing on top of it.
            // Plain file operations are forwarded to m_file, while ReadLine and
            // WriteFormattedString work directly on its C stream with fgets and vfprintf.
            // WriteString goes through Write and turns a short count into an exception, and
            // WriteLine builds on WriteString. Failures are first reported to the trace and to
            // m_file's logger, inside try blocks that keep a logging problem from hiding the real
            // one, and then thrown or returned.
            char const* const TF_NAMESPACE = "Kadro::Support";
            char const* const TF_CLASS = "TextFile";
            // fgets keeps one byte for the terminator, so a single pass delivers at most 4095
            // characters. This does not limit line length, because ReadLine joins the passes.
            const size_t TF_LINE_BUFFER = 4096;

            // Backslash, quote, line feed and carriage return made visible.
            std::string TextFileEscape(std::string const& in_text)
            {
                std::string out;
                out.reserve(in_text.size());
                for (char c : in_text)
                {
                    switch (c)
                    {
                    case '\\':
                        out += "\\\\";
                        break;
                    case '"':
                        out += "\\\"";
                        break;
                    case '\n':
                        out += "\\n";
                        break;
                    case '\r':
                        out += "\\r";
                        break;
                    default:
                        out += c;
                        break;
                    }
                }
                return out;
            }

            // Call this only from within a catch block, while the exception is still the current
            // one. It has its own try because the logger may be the very thing that just failed.
            // With a null logger the exception is dropped silently.
            void TextFileSwallow(ILogger* in_log, char const* in_function)
            {
                try
                {
                    if (in_log)
                        ErrorException::LogCurrentException(*in_log, TF_NAMESPACE, TF_CLASS, in_function);
                }
                catch (...)
                {
                    KD_TRACE(1, "Exception thrown during EXCEPTION_LOG_SWALLOW_EXCEPTIONS.");
                }
            }
        }

        TextFile::TextFile(kadro_wstring const& in_fileName, FileOpenMode in_mode, ILogger* in_log,
                           bool in_throwOnFailure) :
            m_file(in_fileName, in_mode, in_log, in_throwOnFailure)
        {
        }

        // The body runs before m_file is destroyed, so the file object is still usable here. An
        // earlier explicit Close does no harm, since Close skips a file that is not open.
        TextFile::~TextFile()
        {
            Close();
        }

        // From here to Clear, each method passes its arguments and result through unchanged, so
        // results and error handling are those of m_file.
        bool TextFile::IsOpen()
        {
            return m_file.IsOpen();
        }
        void TextFile::Flush()
        {
            m_file.Flush();
        }
        IFile::ErrorMode TextFile::GetErrorMode() const
        {
            return m_file.GetErrorMode();
        }
        kadro_wstring const& TextFile::GetName() const
        {
            return m_file.GetName();
        }
        int64_t TextFile::GetPosition()
        {
            return m_file.GetPosition();
        }
        int64_t TextFile::GetSize()
        {
            return m_file.GetSize();
        }
        int64_t TextFile::Read(void* io_buffer, int64_t in_size)
        {
            return m_file.Read(io_buffer, in_size);
        }
        bool TextFile::ReOpen(FileOpenMode in_mode)
        {
            return m_file.ReOpen(in_mode);
        }
        int64_t TextFile::Seek(int64_t in_offset, SeekDirection in_direction)
        {
            return m_file.Seek(in_offset, in_direction);
        }
        void TextFile::SetErrorMode(ErrorMode in_mode)
        {
            m_file.SetErrorMode(in_mode);
        }
        int64_t TextFile::Write(void const* in_buffer, int64_t in_size)
        {
            return m_file.Write(in_buffer, in_size);
        }
        void TextFile::Clear()
        {
            m_file.Clear();
        }

        void TextFile::Close()
        {
            if (m_file.IsOpen())
                m_file.Close();
        }

        // Extending is refused for every size: the attempt is reported and -1 returned, without
        // touching the file or consulting its error mode.
        int64_t TextFile::Extend(int64_t in_size)
        {
            std::string name = GetName().GetAsAnsiString(ENC_UTF_8);
            try
            {
                if (kadro_trace_mode)
                    Impl::TraceError("Extend", __FILE__, __LINE__, "Cannot extend text file \"%s\" to %lld bytes",
                                     name.c_str(), static_cast<long long>(in_size));
                if (m_file.m_log && m_file.m_log->GetLogLevel() >= LOG_ERROR)
                    m_file.m_log->LogError(TF_NAMESPACE, TF_CLASS, "Extend",
                                           "Cannot extend text file \"%s\" to %lld bytes", name.c_str(),
                                           static_cast<long long>(in_size));
            }
            catch (...)
            {
                TextFileSwallow(m_file.m_log, "Extend");
            }
            return -1;
        }

        // Returns true with the line, without its line feed, or false at the end of the file. An
        // empty line gives true with an empty out_line, so callers must test the result and not
        // the string.
        bool TextFile::ReadLine(std::string& out_line)
        {
            out_line.clear();
            FILE* stream = m_file.m_file;
            if (!stream)
            {
                // Reading a closed file follows the file's error mode.
                char probe;
                m_file.Read(&probe, 1);
                return false;
            }
            ILogger* log = m_file.m_log;
            std::string name = GetName().GetAsAnsiString(ENC_UTF_8);
            char buffer[TF_LINE_BUFFER];
            for (;;)
            {
                // At the end of the file fgets leaves the buffer untouched. The terminator set
                // here makes the length below 0, where otherwise the previous pass's text would be
                // appended again.
                buffer[0] = '\0';
                if (!fgets(buffer, static_cast<int>(sizeof(buffer)), stream))
                {
                    if (ferror(stream))
                    {
                        // errno is saved first, because the calls that follow may overwrite it.
                        int error = errno;
                        clearerr(stream);
                        std::string errorText = kadro_strerror(error);
                        try
                        {
                            if (kadro_trace_mode)
                                Impl::TraceError("ReadLine", __FILE__, __LINE__, "fgets() failed on \"%s\": %s",
                                                 name.c_str(), errorText.c_str());
                            if (log && log->GetLogLevel() >= LOG_ERROR)
                                log->LogError(TF_NAMESPACE, TF_CLASS, "ReadLine", "fgets() failed on \"%s\": %s",
                                              name.c_str(), errorText.c_str());
                        }
                        catch (...)
                        {
                            TextFileSwallow(log, "ReadLine");
                        }
                        // Thrown outside the try above, so that its catch-all cannot swallow the
                        // read error.
                        KDTHROW(ProductException(LocalizableDiagnostic(
                            SUPPORT_ERROR, kadro_wstring("IOErrorWContext"),
                            std::vector<kadro_wstring>{GetName(), kadro_wstring("fgets"), kadro_wstring(errorText)})));
                    }
                    KD_TRACE(3, "Nothing was read on \"%s\", but no error.", name.c_str());
                    try
                    {
                        if (log && log->GetLogLevel() >= LOG_DEBUG)
                            log->LogDebug(TF_NAMESPACE, TF_CLASS, "ReadLine",
                                          "Nothing was read on \"%s\", but no error.", name.c_str());
                    }
                    catch (...)
                    {
                        TextFileSwallow(log, "ReadLine");
                    }
                }
                size_t length = strlen(buffer);
                KD_TRACE(3, "Read %zu bytes on \"%s\", but no error.", length, name.c_str());
                try
                {
                    if (log && log->GetLogLevel() >= LOG_DEBUG)
                        log->LogDebug(TF_NAMESPACE, TF_CLASS, "ReadLine", "Read %zu bytes on \"%s\", but no error.",
                                      length, name.c_str());
                }
                catch (...)
                {
                    TextFileSwallow(log, "ReadLine");
                }
                // A line of 5000 characters arrives as 4095, then 905 plus the line feed. Only the
                // second pass ends in a line feed, so the loop continues after the first.
                out_line.append(buffer, length);
                if (feof(stream))
                {
                    // Later reads try the file again.
                    clearerr(stream);
                    // A last line "abc" without a line feed still counts and gives true; the next
                    // call reads nothing and gives false.
                    return !out_line.empty();
                }
                if (!out_line.empty() && '\n' == out_line.back())
                {
                    // Only the line feed is removed; a carriage return delivered by the stream
                    // stays in the line.
                    out_line.pop_back();
                    return true;
                }
            }
        }

        void TextFile::WriteString(char const* in_string, size_t in_length)
        {
            ExceptionEnabler enabler(*this);
            int64_t written = Write(in_string, static_cast<int64_t>(in_length));
            // The length is cast to signed so that a result of -1 compares as less. In an unsigned
            // comparison it would become a huge number and pass as complete. Writing 10 bytes and
            // getting 4 throws with both numbers; a length of 0 with 0 written passes.
            if (written < static_cast<int64_t>(in_length))
            {
                KDTHROW(ProductException(LocalizableDiagnostic(
                    SUPPORT_ERROR, kadro_wstring("TextFileShortWrite"),
                    std::vector<kadro_wstring>{kadro_wstring("WriteString"), GetName(),
                                               NumberConverter::ConvertUIntNativeToWString(in_length),
                                               NumberConverter::ConvertInt64ToWString(written)})));
            }
        }

        // The call to vfprintf uses up in_varArgs, so the caller must not read from it afterwards,
        // only end it. After a failure, part of the output may already have been written.
        void TextFile::WriteFormattedString(char const* in_format, va_list in_varArgs)
        {
            KD_ASSERT(in_format);
            FILE* stream = m_file.m_file;
            if (!stream)
            {
                // Writing to a closed file follows the file's error mode.
                ExceptionEnabler enabler(*this);
                char probe = 0;
                Write(&probe, 1);
                return;
            }
            if (vfprintf(stream, in_format, in_varArgs) >= 0)
                return;
            // Formatting can fail without a stream error (an unconvertible wide argument, a
            // result above INT_MAX): that is bad input, reported like any other failure.
            int error = errno;
            clearerr(stream);
            std::string errorText = TextFileEscape(kadro_strerror(error));
            std::string name = TextFileEscape(GetName().GetAsAnsiString(ENC_UTF_8));
            ILogger* log = m_file.m_log;
            try
            {
                // The format is passed as an argument for %s, so its own percent signs are printed
                // and not interpreted. The arguments cannot be shown, as the list is already used
                // up; the word in_varArgs stands in their place.
                if (kadro_trace_mode)
                    Impl::TraceError("WriteFormattedString", __FILE__, __LINE__,
                                     "vfprintf(\"%s\", \"%s\", in_varArgs) failed: %s", name.c_str(), in_format,
                                     errorText.c_str());
                if (log && log->GetLogLevel() >= LOG_ERROR)
                    log->LogError(TF_NAMESPACE, TF_CLASS, "WriteFormattedString",
                                  "vfprintf(\"%s\", \"%s\", in_varArgs) failed: %s", name.c_str(), in_format,
                                  errorText.c_str());
            }
            catch (...)
            {
                TextFileSwallow(log, "WriteFormattedString");
            }
            KDTHROW(ProductException(
                LocalizableDiagnostic(SUPPORT_ERROR, kadro_wstring("VFPrintFError"),
                                      std::vector<kadro_wstring>{kadro_wstring(name), kadro_wstring(errorText)})));
        }

        // Ends a line with a single line feed, with the same short-write check as other text.
        void TextFile::WriteLine()
        {
            WriteString("\n", 1);
        }
    }
}
