#ifndef KADRO_SUPPORT_FILESYSTEMUTILS_H
#define KADRO_SUPPORT_FILESYSTEMUTILS_H

#include "Support/kadro_wstring.h"

namespace Kadro
{
    namespace Support
    {
        /// Path helpers. Only '/' separates directories. Names reach the system in the
        /// application's 8-bit encoding.
        class FileSystemUtils
        {
        public:
            /// remove(); 0, or -1 with errno set. Raises nothing.
            static int RemoveFile(kadro_wstring const& in_path);

            /// rename(); 0, or -1 with errno set. Raises nothing.
            static int RenameFile(kadro_wstring const& in_from, kadro_wstring const& in_to);

            /// Name and extension (from the last '.' at index 2 or later, the '.' included) of a
            /// base name, which must hold no '/' or '\'.
            static void SplitFilenameExt(kadro_wstring const& in_basename, kadro_wstring& out_name,
                                         kadro_wstring& out_ext);

            /// Directory part (up to and including the last '/') and file name.
            static void SplitPath(kadro_wstring const& in_path, kadro_wstring& out_dir, kadro_wstring& out_file);

            /// Creates the last level of the directory that is to hold the file (mode 0700);
            /// an existing directory is fine; other failures raise "CannotOpenFile".
            static void CreateFileDirectory(kadro_wstring const& in_filePath);

            /// The same name as 8-bit text in the application's encoding.
            static std::string ToNarrowPath(kadro_wstring const& in_path);
        };
    }
}

#endif
