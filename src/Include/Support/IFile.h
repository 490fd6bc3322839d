#ifndef KADRO_SUPPORT_IFILE_H
#define KADRO_SUPPORT_IFILE_H

#include "Support/UnsafeSharedObject.h"
#include "Support/kadro_wstring.h"

#include <cstdint>

namespace Kadro
{
    namespace Support
    {
        /// How a file is opened; the names double as the mode's text in trace and log lines.
        enum FileOpenMode : int
        {
            OPENMODE_READONLY = 1,      // "rb"
            OPENMODE_WRITE_NEW = 2,     // "wb"
            OPENMODE_APPEND = 3,        // "ab"
            OPENMODE_READWRITE = 4,     // "r+b"
            OPENMODE_READWRITE_NEW = 5, // "w+b"
            OPENMODE_READAPPEND = 6,    // "a+b"
            OPENMODE_SWAP = 7           // "w+b", unlinked right after it is opened
        };

        class FileUtils
        {
        public:
            /// Writes the mode's standard library mode string (room for 4 bytes needed);
            /// throws "UnrecognizedOpenMode" for any other value.
            static void GetModeString(FileOpenMode in_mode, char* out_mode);

            /// The enumerator's name, "OPENMODE_READONLY" and so on; null for other values.
            static char const* GetModeName(FileOpenMode in_mode);
        };

        /// A named byte file with 64-bit positions. Failures either raise or are traced and
        /// logged and turned into an error value, by the object's error mode.
        class IFile : public UnsafeSharedObject
        {
        public:
            enum ErrorMode : int
            {
                ERRORMODE_RETURN_ERROR = 0,
                ERRORMODE_THROW = 1
            };

            enum SeekDirection
            {
                DIRECTION_FORWARD = 1,
                DIRECTION_BACKWARD = 2,
                DIRECTION_FROM_START = 3,
                DIRECTION_FROM_END = 4 // the offset is added to the size
            };

            /// Makes failures raise for a scope; restores the returning mode afterwards.
            class ExceptionEnabler
            {
            public:
                explicit ExceptionEnabler(IFile& io_file);
                ~ExceptionEnabler();

                ExceptionEnabler(ExceptionEnabler const&) = delete;
                ExceptionEnabler& operator=(ExceptionEnabler const&) = delete;

            private:
                IFile& m_file;
                bool m_changed;
            };

            virtual ~IFile() {}
            virtual bool IsOpen() = 0;
            virtual void Flush() = 0;
            virtual ErrorMode GetErrorMode() const = 0;
            virtual kadro_wstring const& GetName() const = 0;
            virtual int64_t GetPosition() = 0;
            virtual int64_t Read(void* io_buffer, int64_t in_size) = 0;

            /// Reads exactly in_size bytes or raises "ReadFullyEOF".
            virtual void ReadFully(void* io_buffer, int64_t in_size);

            virtual bool ReOpen(FileOpenMode in_mode) = 0;
            virtual int64_t Seek(int64_t in_offset, SeekDirection in_direction) = 0;
            virtual void SetErrorMode(ErrorMode in_mode) = 0;
            virtual int64_t Write(void const* in_buffer, int64_t in_size) = 0;
            virtual int64_t Extend(int64_t in_size) = 0;
            virtual void Clear() = 0;
            virtual void Close() = 0;
        };
    }
}

#endif
