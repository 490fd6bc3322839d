#ifndef KADRO_SUPPORT_TEXTFILE_H
#define KADRO_SUPPORT_TEXTFILE_H

#include "Support/BinaryFile.h"

#include <cstdarg>
#include <cstddef>
#include <string>

namespace Kadro
{
    namespace Support
    {
        /// A line-oriented file over a BinaryFile. Not thread-safe; takes no file locks.
        class TextFile : public IFile
        {
        public:
            TextFile(kadro_wstring const& in_fileName, FileOpenMode in_mode, ILogger* in_log, bool in_throwOnFailure);
            ~TextFile() override;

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

            /// Refused: a text file has no padding character. Returns -1.
            int64_t Extend(int64_t in_size) override;

            void Clear() override;
            void Close() override;

            int64_t GetSize();

            /// The next line without its line feed; false at the end of the file.
            bool ReadLine(std::string& out_line);

            void WriteString(char const* in_string, size_t in_length);
            void WriteFormattedString(char const* in_format, va_list in_varArgs);

            /// One line feed.
            void WriteLine();

            /// The binary file underneath (for its own switches).
            BinaryFile& GetBinaryFile() { return m_file; }

        private:
            BinaryFile m_file;
        };
    }
}

#endif
