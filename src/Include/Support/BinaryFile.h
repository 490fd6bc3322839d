#ifndef KADRO_SUPPORT_BINARYFILE_H
#define KADRO_SUPPORT_BINARYFILE_H

#include "Support/IFile.h"
#include "Support/kadro_wstring.h"

#include <cstdio>
#include <string>
#include <vector>

namespace Kadro
{
    namespace Support
    {
        class ILogger;
        class TextFile;

        /// IFile over a standard library stream. Files it creates are the owner's only (0600),
        /// are never reached through a symbolic link and are closed on exec.
        class BinaryFile : public IFile
        {
        public:
            /// Opens the file. A failure to open raises when in_throwOnFailure is true, else it is
            /// logged and the object stays closed; an empty name and a directory that cannot be
            /// created raise in any case.
            BinaryFile(kadro_wstring const& in_filename, FileOpenMode in_mode, ILogger* in_log, bool in_throwOnFailure);
            ~BinaryFile() override;

            BinaryFile(BinaryFile const&) = delete;
            BinaryFile& operator=(BinaryFile const&) = delete;

            bool IsOpen() override;
            void Flush() override;
            ErrorMode GetErrorMode() const override;
            kadro_wstring const& GetName() const override;
            int64_t GetPosition() override;
            int64_t Read(void* io_buffer, int64_t in_size) override;
            bool ReOpen(FileOpenMode in_mode) override;
            int64_t Seek(int64_t in_offset, SeekDirection in_direction) override;
            void SetErrorMode(ErrorMode in_mode) override;
            int64_t Write(void const* in_buffer, int64_t in_size) override;
            int64_t Extend(int64_t in_size) override;
            void Clear() override;
            void Close() override;

            /// Removes the file from the file system, then closes it.
            virtual void Delete();

            int64_t GetSize();
            int GetFD() const;
            void TruncateAtCurrent();
            void SuppressRoutineLogging();

            static bool IsOpenedForWrite(FileOpenMode in_mode);

            static bool DoRWParamChecks(IFile& in_file, ILogger* in_log, void const* in_buffer, int64_t in_size,
                                        bool in_isForRead, bool in_suppressRoutineLogging, char const* in_nameSpace,
                                        char const* in_className);

        private:
            friend class TextFile;

            // A failure: raises in the throwing mode, else traces and logs the line.
            static void Report(ErrorMode in_mode, ILogger* in_log, char const* in_namespace, char const* in_className,
                               char const* in_operation, char const* in_key,
                               std::vector<kadro_wstring> const& in_parameters, std::string const& in_line);
            // The error line alone (trace and log), never raising.
            static void WriteErrorLine(ILogger* in_log, char const* in_namespace, char const* in_className,
                                       char const* in_operation, std::string const& in_line);
            void Fail(char const* in_operation, char const* in_key, std::vector<kadro_wstring> const& in_parameters,
                      std::string const& in_line) const;
            void FailNotOpen(char const* in_operation) const;
            bool Truncate(int64_t in_size, char const* in_caller);
            bool SeekTo(int64_t in_offset, int in_whence, char const* in_caller);
            std::string NameUtf8() const;
            std::string NameNarrow() const;
            void DoDelete();

            bool m_isOpenedForWrite;
            kadro_wstring m_fileName;
            FILE* m_file;
            ILogger* m_log;
            ErrorMode m_errorMode;
            bool m_shouldDeleteOnClose;
            bool m_suppressRoutineLogging;
        };
    }
}

#endif
