// Path helpers, the swap-file limit and the int64 source-value formatter.

#include "Support/FileSystemUtils.h"

#include "FileNameSplit.h"

#include "Support/KadroAssert.h"
#include "Support/KadroThrow.h"
#include "Support/NumberConverter.h"
#include "Support/ProductException.h"
#include "Support/SupportException.h"
#include "Support/SwapFile.h"

#include <cerrno>
#include <cstdio>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace Kadro
{
    namespace Support
    {
        // The C file calls used here take char paths, so each path passes through this conversion
        // first. The target encoding is the shared setting s_appCharEncoding, not an argument.
        std::string FileSystemUtils::ToNarrowPath(kadro_wstring const& in_path)
        {
            return in_path.GetAsAnsiString(kadro_wstring::s_appCharEncoding);
        }

        int FileSystemUtils::RemoveFile(kadro_wstring const& in_path)
        {
            // The temporary narrow string lives until the call returns, so c_str() stays valid
            // throughout. The result is that of remove: 0 on success, otherwise nonzero with errno
            // set.
            return remove(ToNarrowPath(in_path).c_str());
        }

        int FileSystemUtils::RenameFile(kadro_wstring const& in_from, kadro_wstring const& in_to)
        {
            // As POSIX rename does, this replaces a file that already has the target name, and it
            // fails when the two paths lie on different file systems.
            return rename(ToNarrowPath(in_from).c_str(), ToNarrowPath(in_to).c_str());
        }

        void FileSystemUtils::SplitFilenameExt(kadro_wstring const& in_basename, kadro_wstring& out_name,
                                               kadro_wstring& out_ext)
        {
            // The split below treats slashes as ordinary characters: "dir.d/file" would be cut
            // into "dir" and ".d/file". Callers must therefore strip the directory first.
            KD_ASSERT(-1 == in_basename.Find(kadro_wstring("/")) && -1 == in_basename.Find(kadro_wstring("\\")));
            SplitAtLastDot(in_basename, out_name, out_ext);
        }

        void FileSystemUtils::SplitPath(kadro_wstring const& in_path, kadro_wstring& out_dir, kadro_wstring& out_file)
        {
            int const slash = in_path.FindLast(kadro_wstring("/"));
            if (slash >= 0)
            {
                // The slash stays with the directory, so joining the two parts gives the path
                // back: "/var/log/a.txt" has its last slash at 8 and gives "/var/log/" and
                // "a.txt".
                out_dir = in_path.Substr(0, slash + 1);
                out_file = in_path.Substr(slash + 1);
                return;
            }
            out_file = in_path;
            out_dir = kadro_wstring("");
        }

        void FileSystemUtils::CreateFileDirectory(kadro_wstring const& in_filePath)
        {
            kadro_wstring directory;
            kadro_wstring file;
            SplitPath(in_filePath, directory, file);
            // A bare file name lies in the current directory, so there is nothing to create.
            if (directory.IsEmpty())
                return;
            // Log files hold SQL and connection details: their directory is the owner's only.
            if (0 == mkdir(ToNarrowPath(directory).c_str(), 0700))
                return;
            // Copied at once, because the calls that build the exception may change errno.
            int error = errno;
            // An existing directory counts as success and keeps its permissions. Only the last
            // level is created, so a missing parent ends in the exception below.
            if (EEXIST == error)
                return;
            std::vector<kadro_wstring> parameters;
            parameters.push_back(in_filePath);
            parameters.push_back(NumberConverter::ConvertInt32ToWString(error));
            KDTHROW(
                ProductException(LocalizableDiagnostic(SUPPORT_ERROR, kadro_wstring("CannotOpenFile"), parameters)));
        }

        // The critical section guards both counters; take it before reading or writing either of
        // them.
        CriticalSection SwapFile::s_criticalSection;
        uint64_t SwapFile::s_maximumSwapDiskSize = 0;
        uint64_t SwapFile::s_usedSwapDiskSize = 0;

        void SwapFile::SetSwapFileLimit(uint64_t in_limit)
        {
            CriticalSectionGuard guard(s_criticalSection);
            // A nonzero limit may not fall below what is already in use: with 500 bytes used, 400
            // throws while 500 is accepted. Zero skips the check and is stored whatever the usage.
            if (0 != in_limit && in_limit < s_usedSwapDiskSize)
            {
                KDTHROW(InvalidArgumentException(SupportError(KD_ERR_INVALID_ARG),
                                                 LocalizableStringVecBuilder(2)
                                                     .AddParameter(std::string("PlatformAbstraction/SwapFile_Common"))
                                                     .AddParameter(NumberConverter::ConvertInt32ToWString(__LINE__))
                                                     .GetParameters()));
            }
            s_maximumSwapDiskSize = in_limit;
        }

        uint64_t SwapFile::GetSwapFileLimit()
        {
            CriticalSectionGuard guard(s_criticalSection);
            return s_maximumSwapDiskSize;
        }

        namespace Impl
        {
            // Writes plain decimal digits, with a leading minus for negative values.
            template <>
            std::string SourceToStr<long long>(long long in_value)
            {
                std::ostringstream stream;
                stream << in_value;
                return stream.str();
            }
        }
    }
}
