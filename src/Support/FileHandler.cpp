// Log files: line writes under a lock, size-based rotation with numbered older files.

#include "Support/FileHandler.h"

#include "Support/ErrorException.h"
#include "Support/ErrorText.h"
#include "Support/FileSystemUtils.h"
#include "Support/KadroAssert.h"
#include "Support/KadroThrow.h"
#include "Support/NumberConverter.h"
#include "Support/ProductException.h"
#include "Support/SupportException.h"
#include "Support/TextFile.h"
#include "Tools/KadroTrace.h"

#include "PlatformAbstraction/FileNameSplit.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <dirent.h>
#include <vector>

namespace Kadro
{
    namespace Support
    {
        namespace
        {
            // Compares with fixed characters, so the result does not depend on the locale, and
            // negative char values are no problem as they would be for std::isspace.
            bool FileHandlerIsSpace(char in_c)
            {
                return ' ' == in_c || '\t' == in_c || '\n' == in_c || '\v' == in_c || '\f' == in_c || '\r' == in_c;
            }

            void FileHandlerRTrim(std::string& io_text)
            {
                while (!io_text.empty() && FileHandlerIsSpace(io_text.back()))
                    io_text.pop_back();
            }
        }

        // Splits the path once into directory, stem and extension, from which the names of the
        // older files are built. The file itself is not opened until the first CanWrite or write.
        // An index of -1 means that the directory has not been searched yet.
        FileHandler::FileHandler(kadro_wstring const& in_filePath, size_t in_maxFileSize,
                                 unsigned int in_maxFileCount) :
            m_openCalled(false),
            m_maxFileSize(in_maxFileSize), m_maxFileCount(in_maxFileCount), m_highestFileIndex(-1),
            m_filePath(in_filePath)
        {
            // Rotation needs room for at least the current file, which has index 0.
            if (0 == in_maxFileCount)
            {
                KDTHROWARG();
            }
            kadro_wstring fileName;
            FileSystemUtils::SplitPath(m_filePath, m_directory, fileName);
            SplitAtLastDot(fileName, m_stem, m_extension);
        }

        FileHandler::~FileHandler()
        {
            // Waits for a write in progress on another thread before the file is released.
            CriticalSectionGuard guard(m_criticalSection);
            m_textFile.Attach(nullptr);
        }

        // Takes no lock itself; CanWrite, WriteFormattedLine and Rotate call it with the lock
        // held. The old file is released first, so a failure leaves no file at all. m_openCalled
        // is set on success only, so a failed first opening is tried again at the next call.
        bool FileHandler::Open(FileOpenMode in_mode, bool in_throwOnFailure)
        {
            KD_ASSERT(OPENMODE_READONLY != in_mode);
            m_textFile.Attach(nullptr);
            AutoPtr<TextFile> file(new TextFile(m_filePath, in_mode, nullptr, in_throwOnFailure));
            // From here on file errors arrive as exceptions, even if the opening itself was asked
            // not to throw.
            file->SetErrorMode(IFile::ERRORMODE_THROW);
            file->GetBinaryFile().SuppressRoutineLogging();
            if (!in_throwOnFailure && !file->IsOpen())
                return false;
            m_textFile = std::move(file);
            m_openCalled = true;
            return true;
        }

        // Opens the file if that has not happened yet, so asking can create it. Failures are
        // traced and reported as false, not thrown.
        bool FileHandler::CanWrite()
        {
            CriticalSectionGuard guard(m_criticalSection);
            if (!m_openCalled)
            {
                try
                {
                    Open(OPENMODE_APPEND, false);
                }
                catch (ErrorException const& e)
                {
                    Impl::TraceError("CanWrite", __FILE__, __LINE__, e);
                }
                catch (...)
                {
                    KD_TRACE(1, "Unexpected exception while opening a log file");
                }
            }
            return !m_textFile.IsNull();
        }

        // Writes one whole line under the lock, so lines from several threads do not mix.
        // in_varArgs is used up by the call; the caller still has to end it with va_end.
        bool FileHandler::WriteFormattedLine(char const* in_format, va_list in_varArgs, bool in_throwOnError)
        {
            CriticalSectionGuard guard(m_criticalSection);
            if (!m_openCalled && !Open(OPENMODE_APPEND, in_throwOnError))
                return false;
            // Reached with a null file when reopening failed after a rotation. m_openCalled is
            // still set then, so the line is refused without another attempt to open.
            if (m_textFile.IsNull())
                return false;
            m_textFile->WriteFormattedString(in_format, in_varArgs);
            m_textFile->WriteLine();
            m_textFile->Flush();
            // The size is checked after the line is out, so a file may exceed the limit by the end
            // of its last line, but a line is not split over two files. A limit of 0 turns
            // rotation off.
            if (0 != m_maxFileSize && static_cast<uint64_t>(m_textFile->GetSize()) >= m_maxFileSize)
                Rotate();
            return true;
        }

        // Index 0 is the current file and higher numbers are older. Stem drv, extension .log and
        // index 3 give drv.3.log. Directory and extension are joined as they are, so they must
        // bring their own slash and dot.
        kadro_wstring FileHandler::GetIndexedFileName(int64_t in_index) const
        {
            if (0 == in_index)
                return m_filePath;
            return m_directory + m_stem + kadro_wstring(".") + NumberConverter::ConvertInt64ToWString(in_index) +
                   m_extension;
        }

        // Moves each file up by one number and starts a new current file. Expects the lock to be
        // held and the file to be open, and closes it before its name is moved. With a maximum of
        // 1 nothing is renamed and the same path is simply reopened.
        void FileHandler::Rotate()
        {
            KD_ASSERT(!m_textFile.IsNull());
            m_textFile->Close();
            m_textFile.Attach(nullptr);

            int64_t count = static_cast<int64_t>(m_maxFileCount);
            if (count > 1)
            {
                // The directory is searched at the first rotation only; afterwards the index is
                // tracked in memory. It is capped at count - 1, so with a maximum of 3 and a file
                // numbered 7 it becomes 2, and files above that are left alone.
                if (m_highestFileIndex < 0)
                {
                    int64_t found = FindOldestExistingFile();
                    m_highestFileIndex = found < count - 1 ? found : count - 1;
                }
                // With a maximum of 3 and just the current file, the index goes from 0 to 1 and
                // later to 2. Once it is 2, file 2 is removed at each rotation to make room for
                // file 1.
                if (m_highestFileIndex == count - 1)
                    FileSystemUtils::RemoveFile(GetIndexedFileName(m_highestFileIndex));
                else
                    ++m_highestFileIndex;
                // rename() moves names, never link targets: a planted link is replaced, not followed.
                for (int64_t i = m_highestFileIndex; i >= 1; --i)
                    FileSystemUtils::RenameFile(GetIndexedFileName(i - 1), GetIndexedFileName(i));
            }

            try
            {
                // The line that led here is already written, so a failed reopening is traced and
                // not passed to the writer.
                Open(OPENMODE_WRITE_NEW, false);
            }
            catch (ErrorException const& e)
            {
                Impl::TraceError("Rotate", __FILE__, __LINE__, e);
            }
            catch (...)
            {
                KD_TRACE(1, "Unexpected exception while reopening a log file");
            }
        }

        // Returns the highest number among the older files of this log, or 0 if there are none.
        // Throws if the directory cannot be opened or read.
        int64_t FileHandler::FindOldestExistingFile()
        {
            KD_ASSERT(!m_filePath.IsEmpty());
            // A path without a directory part names a file in the working directory.
            std::string directory =
                m_directory.IsEmpty() ? std::string(".") : FileSystemUtils::ToNarrowPath(m_directory);
            DIR* dir = opendir(directory.c_str());
            if (!dir)
            {
                std::string errorText = kadro_strerror(errno);
                KDTHROW(ProductException(
                    LocalizableDiagnostic(SUPPORT_ERROR, kadro_wstring("GetFileErr"),
                                          std::vector<kadro_wstring>{m_filePath, kadro_wstring(errorText)})));
            }
            int64_t highest = 0;
            for (;;)
            {
                // readdir returns null both at the end and on an error and leaves errno alone at
                // the end, so errno has to be cleared before each call to tell them apart.
                errno = 0;
                struct dirent* entry = readdir(dir);
                if (!entry)
                {
                    // Saved before closedir, which may change errno.
                    int error = errno;
                    closedir(dir);
                    if (0 != error)
                    {
                        std::string errorText = kadro_strerror(error);
                        KDTHROW(ProductException(
                            LocalizableDiagnostic(SUPPORT_ERROR, kadro_wstring("GetFileErr"),
                                                  std::vector<kadro_wstring>{m_filePath, kadro_wstring(errorText)})));
                    }
                    return highest;
                }
                // Nothing may escape from here, as the directory is closed only when the listing
                // ends.
                try
                {
                    kadro_wstring name(reinterpret_cast<unsigned char const*>(entry->d_name),
                                       static_cast<int>(strlen(entry->d_name)), kadro_wstring::s_appCharEncoding);
                    int64_t index = GetFileIndex(name);
                    if (index > highest)
                        highest = index;
                }
                catch (...)
                {
                    // A name that cannot be read in the application's encoding is no log file of ours.
                }
            }
        }

        // Returns the number in a name of this log, or 0 for other names. For drv.log, the entry
        // drv.3.log splits into drv.3 and .log, then into drv and 3. The current file has no dot
        // left in its stem and gives 0.
        uint32_t FileHandler::GetFileIndex(kadro_wstring const& in_entry) const
        {
            kadro_wstring stem;
            kadro_wstring extension;
            if (m_extension.IsEmpty())
            {
                // Without an extension the number is the name's last part (drv.3).
                stem = in_entry;
                extension = kadro_wstring("");
            }
            else
            {
                SplitAtLastDot(in_entry, stem, extension);
            }
            int const dot = stem.FindLast(kadro_wstring("."));
            if (dot < 0)
                return 0;
            // The stem must match in full, so with the log my.drv.log the entry my.drv.log itself
            // splits into my and drv and is rejected, while my.drv.2.log passes.
            if (stem.Substr(0, dot) != m_stem || extension != m_extension)
                return 0;
            int entryLength = in_entry.GetLength();
            int extLength = m_extension.GetLength();
            if (entryLength <= extLength || in_entry.Substr(entryLength - extLength) != m_extension)
                return 0;

            kadro_wstring number = stem.Substr(dot + 1);
            // An optional plus sign is skipped and reading stops at the first character that is
            // not a digit, so 12x counts as 12 and old, without digits, as 0.
            int position = 0;
            int length = number.GetLength();
            if (position < length && number.CodeUnitAt(position) == u'+')
                ++position;
            uint64_t value = 0;
            bool anyDigit = false;
            for (; position < length; ++position)
            {
                char16_t c = number.CodeUnitAt(position);
                if (c < u'0' || c > u'9')
                    break;
                anyDigit = true;
                value = value * 10 + static_cast<uint64_t>(c - u'0');
                // Checked at each digit, so value is at most UINT32_MAX before the next
                // multiplication and cannot overflow 64 bits.
                if (value > UINT32_MAX)
                    return 0;
            }
            return anyDigit ? static_cast<uint32_t>(value) : 0;
        }

        // Empty, unreadable and zero settings all give the default. The constructor rejects 0, so
        // in_default should not be 0 either.
        unsigned int FileHandler::ConvertStringToMaxFileCount(std::string const& in_string, unsigned int in_default)
        {
            if (in_string.empty())
                return in_default;
            try
            {
                unsigned int value = NumberConverter::ConvertStringToUInt32(in_string, true);
                return 0 == value ? in_default : value;
            }
            catch (...)
            {
                return in_default;
            }
        }

        // Reads sizes such as "10 MB": the B is dropped, M sets the factor 1048576, the space is
        // trimmed and 10 gives 10485760. Units are powers of 1024, fractions are allowed, so 1.5K
        // is 1536, and a plain 0 is kept, which turns rotation off.
        size_t FileHandler::ConvertStringToMaxFileSize(std::string const& in_string, size_t in_default)
        {
            if (in_string.empty())
                return in_default;
            std::string text = in_string;
            FileHandlerRTrim(text);
            if (!text.empty() && ('b' == text.back() || 'B' == text.back()))
                text.pop_back();
            double multiplier = 1;
            if (!text.empty())
            {
                switch (text.back())
                {
                case 'K':
                case 'k':
                    multiplier = 1024.0;
                    break;
                case 'M':
                case 'm':
                    multiplier = 1048576.0;
                    break;
                case 'G':
                case 'g':
                    multiplier = 1073741824.0;
                    break;
                default:
                    break;
                }
                if (multiplier != 1)
                    text.pop_back();
            }
            FileHandlerRTrim(text);
            // A unit without a number, such as MB, ends up empty here.
            if (text.empty())
                return in_default;
            double value;
            try
            {
                value = NumberConverter::ConvertStringToFloatingPoint<double>(text.c_str(), text.size(), true);
            }
            catch (...)
            {
                return in_default;
            }
            // NaN has to be sorted out before the limit check, since comparisons with it are
            // false. Converting NaN or a negative size to size_t would be undefined or
            // meaningless.
            if (std::isnan(value) || value < 0)
                return in_default;
            // 2^64 itself does not fit: compare with >= so that the product never reaches it.
            const double limit = 18446744073709551616.0;
            // Dividing the limit instead of multiplying the value keeps the test exact, as the
            // factors are powers of two. With G the bound is 17179869184, and anything from there
            // up becomes the largest size.
            if (value >= limit / multiplier)
                return static_cast<size_t>(UINT64_MAX);
            return static_cast<size_t>(value * multiplier);
        }
    }
}
