// The file interface's own parts: reference count, open modes, error-mode guard, ReadFully.

#include "Support/IFile.h"

#include "Support/KadroAssert.h"
#include "Support/KadroThrow.h"
#include "Support/NumberConverter.h"
#include "Support/ProductException.h"

#include <cstring>
#include <vector>

namespace Kadro
{
    namespace Support
    {
        UnsafeSharedObject::~UnsafeSharedObject()
        {
            // The count must be zero by now. Release deletes only after the last reference is
            // dropped, so a nonzero count here means some holder is left with a dangling pointer.
            KD_ASSERT(!m_refCount);
        }

        void UnsafeSharedObject::Release()
        {
            KD_ASSERT(m_refCount > 0);
            // Dropping the last reference destroys the object, so it must have been created with
            // new, and a caller must not touch it after its own Release. From a count of 2, the
            // first call leaves 1 and the second deletes.
            if (0 == --m_refCount)
                delete this;
        }

        // Copies the C stdio mode into the caller's buffer, which needs room for at least four
        // characters: the longest mode, such as "r+b", plus the terminating zero.
        void FileUtils::GetModeString(FileOpenMode in_mode, char* out_mode)
        {
            char const* mode = nullptr;
            switch (in_mode)
            {
            case OPENMODE_READONLY:
                mode = "rb";
                break;
            case OPENMODE_WRITE_NEW:
                mode = "wb";
                break;
            case OPENMODE_APPEND:
                mode = "ab";
                break;
            case OPENMODE_READWRITE:
                mode = "r+b";
                break;
            case OPENMODE_READWRITE_NEW:
                mode = "w+b";
                break;
            case OPENMODE_READAPPEND:
                mode = "a+b";
                break;
            case OPENMODE_SWAP:
                mode = "w+b";
                break;
            default:
                KDTHROW(ProductException(kadro_wstring("UnrecognizedOpenMode")));
            }
            std::strcpy(out_mode, mode);
        }

        char const* FileUtils::GetModeName(FileOpenMode in_mode)
        {
            switch (in_mode)
            {
            case OPENMODE_READONLY:
                return "OPENMODE_READONLY";
            case OPENMODE_WRITE_NEW:
                return "OPENMODE_WRITE_NEW";
            case OPENMODE_APPEND:
                return "OPENMODE_APPEND";
            case OPENMODE_READWRITE:
                return "OPENMODE_READWRITE";
            case OPENMODE_READWRITE_NEW:
                return "OPENMODE_READWRITE_NEW";
            case OPENMODE_READAPPEND:
                return "OPENMODE_READAPPEND";
            case OPENMODE_SWAP:
                return "OPENMODE_SWAP";
            }
            // An unknown mode gives null here, whereas GetModeString throws, so check the result
            // before printing it.
            return nullptr;
        }

        // Switches the file to throwing for the lifetime of this object. If it already throws,
        // m_changed stays false, so with nested enablers only the one that made the change undoes
        // it.
        IFile::ExceptionEnabler::ExceptionEnabler(IFile& io_file) : m_file(io_file), m_changed(false)
        {
            ErrorMode mode = m_file.GetErrorMode();
            if (ERRORMODE_RETURN_ERROR == mode)
            {
                m_file.SetErrorMode(ERRORMODE_THROW);
                m_changed = true;
            }
            else if (ERRORMODE_THROW != mode)
            {
                KD_ABORT("Invalid error mode %d", static_cast<int>(mode));
            }
        }

        IFile::ExceptionEnabler::~ExceptionEnabler()
        {
            ErrorMode mode = m_file.GetErrorMode();
            if (ERRORMODE_RETURN_ERROR != mode && ERRORMODE_THROW != mode)
                KD_ABORT("Invalid error mode %d", static_cast<int>(mode));
            if (m_changed)
                m_file.SetErrorMode(ERRORMODE_RETURN_ERROR);
        }

        void IFile::ReadFully(void* io_buffer, int64_t in_size)
        {
            KD_ASSERT(in_size >= 0);
            if (0 == in_size)
                return;
            int64_t position;
            int64_t bytesRead;
            {
                // The inner scope ends before the short-read check, so the file's own error mode
                // is back in place by then. The position is taken before Read because the message
                // reports where the read began.
                ExceptionEnabler enabler(*this);
                position = GetPosition();
                bytesRead = Read(io_buffer, in_size);
            }
            KD_ASSERT(bytesRead >= 0);
            KD_ASSERT(bytesRead <= in_size);
            // One Read call is made and any short count is taken as end of file, which throws
            // whatever the file's error mode. Asking for 100 bytes at position 40 of a 100-byte
            // file reads 60 and reports 100, the name, 40 and 60.
            if (bytesRead < in_size)
            {
                std::vector<kadro_wstring> parameters;
                parameters.push_back(NumberConverter::ConvertInt64ToWString(in_size));
                parameters.push_back(GetName());
                parameters.push_back(NumberConverter::ConvertInt64ToWString(position));
                parameters.push_back(NumberConverter::ConvertInt64ToWString(bytesRead));
                KDTHROW(
                    ProductException(LocalizableDiagnostic(SUPPORT_ERROR, kadro_wstring("ReadFullyEOF"), parameters)));
            }
        }
    }
}
