#ifndef KADRO_SUPPORT_FILEHANDLER_H
#define KADRO_SUPPORT_FILEHANDLER_H

#include "Support/AutoPtr.h"
#include "Support/CriticalSection.h"
#include "Support/IFile.h"
#include "Support/ThreadSafeSharedObject.h"
#include "Support/kadro_wstring.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>

namespace Kadro
{
    namespace Support
    {
        class TextFile;

        /// One log file: opened on first use, appended to line by line under a lock, flushed after
        /// every line and rotated at a size limit, keeping a bounded number of older files named
        /// dir/stem.N.ext (a higher N is older).
        class FileHandler : public ThreadSafeSharedObject
        {
        public:
            /// A maximum file count of 0 raises InvalidArgumentException. Opens nothing.
            FileHandler(kadro_wstring const& in_filePath, size_t in_maxFileSize, unsigned int in_maxFileCount);
            ~FileHandler() override;

            /// Opens the file on first use; true when an open file is held.
            bool CanWrite();

            /// Writes one formatted line, then rotates when the size limit is reached. True when
            /// the line was written.
            bool WriteFormattedLine(char const* in_format, va_list in_varArgs, bool in_throwOnError);

            /// The LogFileCount setting as a number; the default for empty, bad or 0.
            static unsigned int ConvertStringToMaxFileCount(std::string const& in_string, unsigned int in_default);

            /// The LogFileSize setting ("10M", "1.5k", "100b", ...) in bytes; the default for empty or bad text.
            static size_t ConvertStringToMaxFileSize(std::string const& in_string, size_t in_default);

        private:
            bool Open(FileOpenMode in_mode, bool in_throwOnFailure);
            void Rotate();
            int64_t FindOldestExistingFile();
            uint32_t GetFileIndex(kadro_wstring const& in_entry) const;
            kadro_wstring GetIndexedFileName(int64_t in_index) const;

            bool m_openCalled;
            uint64_t m_maxFileSize;
            uint32_t m_maxFileCount;
            int64_t m_highestFileIndex;
            CriticalSection m_criticalSection;
            kadro_wstring m_filePath;
            AutoPtr<TextFile> m_textFile;

            // The parts of m_filePath: directory (with its last '/'), stem and extension.
            kadro_wstring m_directory;
            kadro_wstring m_stem;
            kadro_wstring m_extension;
        };
    }
}

#endif
